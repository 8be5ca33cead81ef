#include "crashreport/crash_record.h"

#include <csignal>
#include <cstdio>

#include "crashreport/debug_images.h"

namespace crashreport {

std::string signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
  }
  return "signal " + std::to_string(signal);
}

std::string signal_description(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "Segmentation fault";
    case SIGBUS:
      return "Bus error";
    case SIGILL:
      return "Illegal instruction";
    case SIGFPE:
      return "Floating-point exception";
    case SIGABRT:
      return "Aborted";
  }
  return "Fatal signal " + std::to_string(signal);
}

std::expected<CrashRecord, std::string> parse_crash_record(std::string_view text) {
  using Error = std::unexpected<std::string>;
  CrashRecord record;
  bool have_event = false, have_base = false, have_signal = false;
  auto next_line = [&]() -> std::string_view {
    const auto newline = text.find('\n');
    const auto line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    return line;
  };
  if (next_line() != kCrashRecordMagic) return Error("not a crash record");
  while (!text.empty()) {
    const std::string_view line = next_line();
    if (line == "maps") {
      record.maps = text;
      break;
    }
    const auto space = line.find(' ');
    const auto key = line.substr(0, space);
    const std::string value(space == std::string_view::npos ? "" : line.substr(space + 1));
    if (key == "event_id") {
      if (value.size() != 32 || value.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return Error("the crash record's event id is not valid");
      }
      record.event_id = value;
      have_event = true;
    } else if (key == "base") {
      record.base = nlohmann::json::parse(value, nullptr, false);
      if (!record.base.is_object()) return Error("the crash record's base is not a JSON object");
      have_base = true;
    } else if (key == "time") {
      long long seconds = 0, nanos = 0;
      if (std::sscanf(value.c_str(), "%lld %lld", &seconds, &nanos) != 2) {
        return Error("the crash record's time is not valid");
      }
      record.time = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
          std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
    } else if (key == "signal") {
      unsigned long long address = 0;
      if (std::sscanf(value.c_str(), "%d %d %llx", &record.signal, &record.code, &address) != 3) {
        return Error("the crash record's signal is not valid");
      }
      record.fault_address = address;
      have_signal = true;
    } else if (key == "thread") {
      unsigned long long id = 0;
      if (std::sscanf(value.c_str(), "%llu", &id) == 1) record.thread_id = id;
    } else if (key == "frame") {
      unsigned long long address = 0;
      if (std::sscanf(value.c_str(), "%llx", &address) == 1) record.frames.push_back(address);
    }
  }
  if (!have_event || !have_base || !have_signal) return Error("the crash record is incomplete");
  return record;
}

Event event_from_crash_record(const CrashRecord& record) {
  Event event;
  event.event_id = record.event_id;
  event.timestamp = record.time;
  event.level = Level::fatal;
  const auto& base = record.base;
  auto text = [&](const char* key) -> std::optional<std::string> {
    const auto found = base.find(key);
    if (found == base.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  event.release = text("release");
  event.environment = text("environment");
  event.dist = text("dist");
  if (const auto contexts = base.find("contexts");
      contexts != base.end() && contexts->is_object()) {
    event.contexts = *contexts;
  }
  if (const auto sdk = base.find("sdk"); sdk != base.end() && sdk->is_object()) {
    Sdk out{
        .name = sdk->value("name", ""), .version = sdk->value("version", ""), .integrations = {}};
    if (const auto list = sdk->find("integrations"); list != sdk->end() && list->is_array()) {
      for (const auto& name : *list) {
        if (name.is_string()) out.integrations.push_back(name.get<std::string>());
      }
    }
    event.sdk = std::move(out);
  }
  std::string value = signal_description(record.signal);
  if (record.signal == SIGSEGV || record.signal == SIGBUS) {
    value += " at " + hex_address(record.fault_address);
  }
  Stacktrace stacktrace;
  for (auto it = record.frames.rbegin(); it != record.frames.rend(); ++it) {
    stacktrace.frames.push_back(
        Frame{.instruction_addr = *it, .image_addr = std::nullopt, .package = std::nullopt});
  }
  event.debug_images = images_from_maps(record.maps);
  assign_images(stacktrace.frames, event.debug_images);
  event.exceptions.push_back(
      Exception{.type = signal_name(record.signal),
                .value = std::move(value),
                .mechanism = Mechanism{.type = "signalhandler",
                                       .handled = false,
                                       .synthetic = true,
                                       .signal_number = record.signal,
                                       .signal_name = signal_name(record.signal)},
                .thread_id = record.thread_id,
                .stacktrace = std::move(stacktrace)});
  event.threads.push_back(Thread{.id = record.thread_id,
                                 .name = std::nullopt,
                                 .current = true,
                                 .crashed = true,
                                 .stacktrace = std::nullopt});
  return event;
}

}  // namespace crashreport
