/*
 * Implements DownloadFile with POSIX directory descriptors. begin() opens the download folder and
 * creates a private mkdtemp folder inside it, keeping a descriptor to each so later steps work
 * relative to them. The engine writes to a fixed file name inside the private folder. finish()
 * moves that file out with a non-replacing rename, trying numbered names whenever a name is taken,
 * and discard() empties and removes the private folder. work_fd_ is the state these calls share:
 * once it is -1, finish() refuses and discard() does nothing.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "toolkit/download/download_file.h"
#include "toolkit/download/file_name.h"

namespace toolkit::download {
namespace {

namespace fs = std::filesystem;

// The file's name inside the private folder: short, so that the engine's own temporary name
// beside it (WebKit adds ".wkdownload") stays within the file system's limit.
constexpr const char* kWorkFile = "file";
// How many numbered names are tried before giving up.
constexpr std::uint32_t kMaxNumber = 9999;

std::string errno_text(int error) {
  return std::strerror(error);
}

// Moves `from` (inside `from_fd`) to `to` (inside `to_fd`) unless `to` exists. Errors as errno.
int move_without_replacing(int from_fd, const char* from, int to_fd, const char* to) {
  // RENAME_NOREPLACE makes the rename fail with EEXIST instead of overwriting. EINVAL or ENOSYS
  // mean the kernel or file system lacks that flag, so the hard-link route is tried next; any
  // other error is returned as it is.
  if (renameat2(from_fd, from, to_fd, to, RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // A file system without an exclusive rename: a hard link fails as well if `to` exists.
  if (linkat(from_fd, from, to_fd, to, 0) != 0) return errno;
  // The result of removing the old name is not checked, since discard() empties the private folder
  // afterwards anyway.
  unlinkat(from_fd, from, 0);
  return 0;
}

}  // namespace

std::expected<DownloadFile, std::string> DownloadFile::begin(const fs::path& folder,
                                                             std::string name) {
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) {
    return std::unexpected("the download folder " + folder.string() +
                           " cannot be opened: " + errno_text(errno));
  }
  // mkdtemp replaces the six X characters in place, so the path is built as a writable string.
  // mkdtemp gives the new folder a unique name and creates it with mode 0700.
  std::string work = (folder / ".download-XXXXXX").string();
  if (!mkdtemp(work.data())) {
    const int error = errno;
    close(folder_fd);
    return std::unexpected("no temporary folder can be made in " + folder.string() + ": " +
                           errno_text(error));
  }
  std::string work_name = fs::path(work).filename().string();
  const int work_fd = openat(folder_fd, work_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (work_fd < 0) {
    const int error = errno;
    // The folder cannot be opened, so the still-empty folder is removed and the folder descriptor
    // closed; a failed begin() leaves nothing behind.
    unlinkat(folder_fd, work_name.c_str(), AT_REMOVEDIR);
    close(folder_fd);
    return std::unexpected("the temporary folder cannot be opened: " + errno_text(error));
  }
  return DownloadFile(folder, folder_fd, std::move(work_name), work_fd, std::move(name));
}

DownloadFile::DownloadFile(fs::path folder, int folder_fd, std::string work_name, int work_fd,
                           std::string name)
    : folder_(std::move(folder)),
      folder_fd_(folder_fd),
      work_name_(std::move(work_name)),
      work_fd_(work_fd),
      name_(std::move(name)) {}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      folder_fd_(std::exchange(other.folder_fd_, -1)),
      work_name_(std::move(other.work_name_)),
      work_fd_(std::exchange(other.work_fd_, -1)),
      name_(std::move(other.name_)) {}

// This object's own unfinished download is discarded and its descriptors closed before it takes
// over the other's. The other object is left with -1 descriptors, so its destructor does nothing.
DownloadFile& DownloadFile::operator=(DownloadFile&& other) noexcept {
  if (this != &other) {
    discard();
    close_all();
    folder_ = std::move(other.folder_);
    folder_fd_ = std::exchange(other.folder_fd_, -1);
    work_name_ = std::move(other.work_name_);
    work_fd_ = std::exchange(other.work_fd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

DownloadFile::~DownloadFile() {
  discard();
  close_all();
}

fs::path DownloadFile::temporary_path() const {
  return folder_ / work_name_ / kWorkFile;
}

std::expected<fs::path, std::string> DownloadFile::finish() {
  if (work_fd_ < 0) return std::unexpected(std::string("the download was already put away"));
  struct stat written {};
  // With AT_SYMLINK_NOFOLLOW, a symbolic link or any other non-regular file counts as no file
  // written.
  if (fstatat(work_fd_, kWorkFile, &written, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(written.st_mode)) {
    discard();
    return std::unexpected(std::string("the download wrote no file"));
  }
  // The plain name is tried first, then numbered_file_name(name_, 1) through (name_, 9999), which
  // makes 10000 candidates in all.
  for (std::uint32_t n = 0; n <= kMaxNumber; ++n) {
    const std::string candidate = n == 0 ? name_ : numbered_file_name(name_, n);
    const int error = move_without_replacing(work_fd_, kWorkFile, folder_fd_, candidate.c_str());
    if (error == EEXIST) continue;
    if (error != 0) {
      discard();
      return std::unexpected("the download cannot be saved as " + (folder_ / candidate).string() +
                             ": " + errno_text(error));
    }
    discard();  // removes the now empty private folder
    return folder_ / candidate;
  }
  discard();
  return std::unexpected("no free name for " + name_ + " in " + folder_.string());
}

void DownloadFile::discard() {
  if (work_fd_ < 0) return;
  // Everything in the private folder was written for this download.
  if (DIR* entries = fdopendir(dup(work_fd_))) {
    while (const dirent* entry = readdir(entries)) {
      const std::string_view entry_name = entry->d_name;
      if (entry_name == "." || entry_name == "..") continue;
      unlinkat(work_fd_, entry->d_name, 0);
    }
    closedir(entries);
  }
  close(std::exchange(work_fd_, -1));
  // The private folder is removed by name relative to folder_fd_, which stays open until
  // close_all().
  unlinkat(folder_fd_, work_name_.c_str(), AT_REMOVEDIR);
}

void DownloadFile::close_all() {
  // Only descriptors are closed here, with no file removed. After discard() work_fd_ is already
  // -1, so normally only folder_fd_ is left to close.
  if (work_fd_ >= 0) close(std::exchange(work_fd_, -1));
  if (folder_fd_ >= 0) close(std::exchange(folder_fd_, -1));
}

}  // namespace toolkit::download
