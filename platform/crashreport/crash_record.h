// The record the fatal-signal handler leaves in the spool folder, read at the next start.
//
// Text, one field a line, written without allocating:
//   crash-record 2
//   event_id <32 hex>
//   base <one-line JSON: release, environment, dist, contexts, sdk of the crashed run>
//   time <seconds> <nanoseconds>
//   signal <number> <si_code> [<fault address, hex>]   (the address only when the kernel gave one)
//   thread <id>
//   frame <hex address>          (innermost first, any number)
//   maps
//   <the crashed process's /proc/self/maps>
//   end
// A record is read only whole: every line well-formed and the last one "end".
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crashreport/event.h"

namespace crashreport {

inline constexpr std::string_view kCrashRecordMagic = "crash-record 2";
inline constexpr std::string_view kCrashRecordEnd = "end\n";
// Frames kept from a record (the service keeps fewer).
inline constexpr std::size_t kMaxRecordFrames = 256;

struct CrashRecord {
  std::string event_id;
  nlohmann::json base = nlohmann::json::object();
  Clock::time_point time;
  int signal = 0;
  int code = 0;
  std::optional<std::uint64_t> fault_address;  // absent for a signal sent by a process
  std::uint64_t thread_id = 0;
  std::vector<std::uint64_t> frames;  // innermost first
  std::string maps;
};

[[nodiscard]] std::expected<CrashRecord, std::string> parse_crash_record(std::string_view text);

// The fatal event the record describes (signal, stack, modules of the crashed process).
Event event_from_crash_record(const CrashRecord& record);

// "SIGSEGV" and "Segmentation fault" for the five fatal signals; "signal N" otherwise.
std::string signal_name(int signal);
std::string signal_description(int signal);

}  // namespace crashreport
