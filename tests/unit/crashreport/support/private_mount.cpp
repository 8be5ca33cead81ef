/*
 * Gives tests a small tmpfs in a mount namespace of their own and lets them fill it down to a
 * chosen amount of free space. mount() unshares the calling thread's mount namespace, makes every
 * mount in it private, and mounts a size-limited tmpfs on the folder; the returned object unmounts
 * it. fill_file_system and empty_file_system create and remove one filler file there.
 */
#include "support/private_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace crashreport_test {

std::expected<PrivateTmpfs, std::string> PrivateTmpfs::mount(const std::string& folder,
                                                             std::size_t bytes) {
  auto failed = [](const char* what) {
    // errno is read when failed is called, which happens right after the call that failed.
    return std::unexpected(std::string(what) + ": " + std::strerror(errno) +
                           " (a private mount namespace needs root or CAP_SYS_ADMIN)");
  };
  if (unshare(CLONE_NEWNS) != 0) return failed("cannot make a private mount namespace");
  // Nothing mounted from here on reaches the namespace this one was copied from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return failed("cannot make the mounts private");
  }
  // For example, bytes = 1048576 gives "size=1048576,mode=0700".
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return failed("cannot mount a tmpfs");
  }
  return PrivateTmpfs(folder);
}

PrivateTmpfs::~PrivateTmpfs() {
  // A moved-from object has an empty folder, so only one object unmounts. MNT_DETACH lets the
  // unmount happen even while the folder is still in use.
  if (!folder_.empty()) umount2(folder_.c_str(), MNT_DETACH);
}

bool fill_file_system(const std::string& folder, std::size_t left) {
  const std::string path = folder + "/filler.bin";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> chunk(64 * 1024, 'x');
  off_t size = 0;
  // Writes 64 KiB chunks until a write fails or writes nothing, retrying after EINTR.
  while (true) {
    const auto written = write(fd, chunk.data(), chunk.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    size += written;
  }
  // The fill counts only if the writes stopped because the file system was full.
  const bool full = errno == ENOSPC;
  const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
  // left is rounded down to whole pages: left 10000 with 4096-byte pages keeps 8192. Shrinking the
  // filler by that amount frees about that much space.
  const auto keep = static_cast<off_t>(left) / page * page;
  const bool trimmed = keep == 0 || ftruncate(fd, size > keep ? size - keep : 0) == 0;
  close(fd);
  struct statvfs info {};
  // Succeeds only if free space, measured afterwards, is at most the rounded amount.
  return full && trimmed && statvfs(folder.c_str(), &info) == 0 &&
         static_cast<off_t>(info.f_bavail * info.f_frsize) <= keep;
}

void empty_file_system(const std::string& folder) {
  unlink((folder + "/filler.bin").c_str());
}

}  // namespace crashreport_test
