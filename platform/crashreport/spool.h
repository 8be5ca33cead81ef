// The spool folder: fatal reports kept on disk until the service has them.
//
//   <event id>.envelope   a fatal event's envelope, written when it is captured and deleted once
//                         the service has answered; left for the next start otherwise
//   <event id>.crash      a record written by the fatal-signal handler (crash_record.h)
//   *.tmp                 being written; renamed when complete
//   .lock                 held by the client that sends the backlog (one per folder)
//
// The folder is private to the user (0700) and holds at most kMaxSpoolFiles reports, none older
// than kMaxSpoolAge.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crashreport/envelope.h"
#include "crashreport/transport.h"

namespace crashreport {

inline constexpr std::size_t kMaxSpoolFiles = 32;
inline constexpr auto kMaxSpoolAge = std::chrono::hours(24 * 30);

// Creates the folder and its missing parents with mode 0700. Refuses a folder that is not a
// directory of ours or that others may write to.
[[nodiscard]] std::expected<void, std::string> prepare_spool_folder(
    const std::filesystem::path& dir);

// Writes `bytes` to dir/name through dir/name.tmp (mode 0600). The path, or empty on failure.
std::filesystem::path write_spool_file(const std::filesystem::path& dir, const std::string& name,
                                       std::string_view bytes);

// Owns the folder's lock while alive (flock on dir/.lock); held() is false when another
// process holds it.
class SpoolLock {
 public:
  explicit SpoolLock(const std::filesystem::path& dir);
  ~SpoolLock();
  SpoolLock(const SpoolLock&) = delete;
  SpoolLock& operator=(const SpoolLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Turns an event read from a crash record into the envelope to send (the client's before-send
// hook and sampling); nullopt discards it.
using BacklogFinisher = std::function<std::optional<Envelope>(Event)>;

// The reports waiting in the folder, oldest first, leaving out those `skip` names (reports of
// the running process). Deletes reports beyond the limits and stale .tmp files.
using SpoolFilter = std::function<bool(const std::filesystem::path& name)>;
std::vector<std::filesystem::path> list_backlog(const std::filesystem::path& dir,
                                                const SpoolFilter& skip = {});

// Hands listed reports to the transport: envelopes as written, crash records made into events,
// finished, and written back as envelopes first. A report that does not read whole (cut short,
// no items, an item that is not complete JSON) is deleted, not sent. When the envelope of a
// crash record cannot be written (a full disk), it is sent all the same, and the record stays
// until the service has it.
void send_backlog(const std::filesystem::path& dir,
                  const std::vector<std::filesystem::path>& reports, Transport& transport,
                  const BacklogFinisher& finish);

}  // namespace crashreport
