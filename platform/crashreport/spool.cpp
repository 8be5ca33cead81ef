/*
 * Keeps fatal reports on disk between runs and replays them. prepare_spool_folder makes the folder
 * private before use. write_spool_file writes through a temp file and a rename, so a reader never
 * sees half a file. list_backlog prunes and orders what is there. send_backlog turns each listed
 * file into an envelope for the transport, which deletes the file once answered. SpoolLock lets
 * one process at a time hold the folder.
 */
#include "crashreport/spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "crashreport/crash_record.h"

namespace crashreport {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return std::move(text).str();
}

// Every item there and complete: a JSON payload that parses whole.
bool is_whole(const Envelope& envelope) {
  if (envelope.items.empty()) return false;
  for (const auto& item : envelope.items) {
    const auto type = item.type();
    if (type == "event" || type == "session" || type == "transaction" || type == "client_report") {
      // Parsing without exceptions yields a discarded value on bad or truncated JSON, and that
      // value is not an object. Items of other types, such as attachments, are not inspected.
      const auto payload = nlohmann::json::parse(item.payload, nullptr, false);
      if (!payload.is_object()) return false;
    }
  }
  return true;
}

}  // namespace

std::expected<void, std::string> prepare_spool_folder(const fs::path& dir) {
  using Error = std::unexpected<std::string>;
  if (dir.empty() || !dir.is_absolute()) return Error("the spool folder must be an absolute path");
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // Walks every prefix ("/a", "/a/b", …) and creates each one. A prefix that already exists is
    // accepted here; only the final folder is checked afterwards.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return Error("cannot create " + partial.string());
    }
  }
  struct stat info {};
  // lstat does not follow links, so a symlink in the folder's place is refused as not a folder.
  if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Error(dir.string() + " is not a folder");
  }
  if (info.st_uid != geteuid()) return Error(dir.string() + " belongs to another user");
  // Group or other permission bits are cleared rather than refused; only a failing chmod is an
  // error.
  if ((info.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    return Error(dir.string() + " is open to other users");
  }
  return {};
}

fs::path write_spool_file(const fs::path& dir, const std::string& name, std::string_view bytes) {
  const fs::path target = dir / name;
  const fs::path temp = dir / (name + ".tmp");
  // O_NOFOLLOW refuses a symlink planted at the temp name, and O_TRUNC discards leftovers of an
  // earlier failed write.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {};
  bool complete = true;
  while (!bytes.empty()) {
    const auto written = write(fd, bytes.data(), bytes.size());
    // write may store fewer bytes than asked, so the loop resumes from the rest. A zero return
    // makes no progress and counts as failure.
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      complete = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  complete = close(fd) == 0 && complete;
  // rename replaces the target in one step, so dir/name holds either the old content or all of the
  // new bytes.
  if (!complete || rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return {};
  }
  return target;
}

SpoolLock::SpoolLock(const fs::path& dir) {
  fd_ = open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // LOCK_NB makes a busy lock fail at once instead of waiting. The flock is released when the
  // descriptor is closed.
  if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

SpoolLock::~SpoolLock() {
  if (fd_ >= 0) close(fd_);
}

std::vector<fs::path> list_backlog(const fs::path& dir, const SpoolFilter& skip) {
  struct Entry {
    fs::path path;
    fs::file_time_type time;
  };
  std::vector<Entry> reports;
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (!entry.is_regular_file(error)) continue;
    const auto path = entry.path();
    const auto time = entry.last_write_time(error);
    if (error) continue;
    const auto extension = path.extension();
    if (extension == ".tmp") {
      // A write that never completed (the writer died); anything recent may still be in progress.
      if (now - time > std::chrono::minutes(10)) fs::remove(path, error);
    } else if (extension == ".envelope" || extension == ".crash") {
      // The skip check comes before the age check, so the running process's reports are neither
      // listed nor deleted.
      if (skip && skip(path.filename())) continue;
      if (now - time > kMaxSpoolAge) {
        fs::remove(path, error);
      } else {
        reports.push_back({path, time});
      }
    }
  }
  std::sort(reports.begin(), reports.end(),
            [](const Entry& a, const Entry& b) { return a.time < b.time; });
  if (reports.size() > kMaxSpoolFiles) {
    const auto excess = reports.size() - kMaxSpoolFiles;
    // The list is oldest first, so the oldest files are removed: with 40 reports, the first 8 go
    // and 32 remain.
    for (std::size_t i = 0; i < excess; ++i) fs::remove(reports[i].path, error);
    reports.erase(reports.begin(), reports.begin() + static_cast<std::ptrdiff_t>(excess));
  }
  std::vector<fs::path> paths;
  for (auto& report : reports) paths.push_back(std::move(report.path));
  return paths;
}

void send_backlog(const fs::path& dir, const std::vector<fs::path>& reports, Transport& transport,
                  const BacklogFinisher& finish) {
  std::error_code error;
  for (const auto& path : reports) {
    const auto text = read_file(path);
    // A file that cannot be read is left in place for a later start.
    if (!text) continue;
    if (path.extension() == ".envelope") {
      auto envelope = parse_envelope(*text);
      if (!envelope || !is_whole(*envelope)) {
        fs::remove(path, error);  // unreadable: it would never go through
        continue;
      }
      transport.send(std::move(*envelope), path);
      continue;
    }
    auto record = parse_crash_record(*text);
    if (!record) {
      fs::remove(path, error);
      continue;
    }
    auto envelope = finish(event_from_crash_record(*record));
    if (!envelope) {
      fs::remove(path, error);
      continue;
    }
    const auto written =
        write_spool_file(dir, record->event_id + ".envelope", envelope->serialize());
    if (written.empty()) {
      // No room for the envelope: send it anyway; the record stays until the service has it.
      transport.send(std::move(*envelope), path);
      continue;
    }
    // The record is deleted only after its envelope is on disk, and the transport then owns the
    // new file.
    fs::remove(path, error);
    transport.send(std::move(*envelope), written);
  }
}

}  // namespace crashreport
