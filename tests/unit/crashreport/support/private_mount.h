// A small file system of the test's own, for conditions that cannot be arranged otherwise (a
// full disk, a home folder the user database names).
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace crashreport_test {

// A tmpfs mounted on `folder` in a mount namespace private to the calling thread, so that no
// other process sees it; the children this thread starts do. Unmounted when the object goes.
class PrivateTmpfs {
 public:
  // The reason when it cannot be done here (no privilege for a namespace, no tmpfs).
  [[nodiscard]] static std::expected<PrivateTmpfs, std::string> mount(const std::string& folder,
                                                                      std::size_t bytes);
  PrivateTmpfs(PrivateTmpfs&& other) noexcept : folder_(std::move(other.folder_)) {
    other.folder_.clear();
  }
  PrivateTmpfs& operator=(PrivateTmpfs&&) = delete;
  ~PrivateTmpfs();

 private:
  explicit PrivateTmpfs(std::string folder) : folder_(std::move(folder)) {}
  std::string folder_;
};

// Fills the file system that holds `folder` (with the file folder/filler.bin) until `left`
// bytes remain free, rounded down to whole pages. False when it cannot.
bool fill_file_system(const std::string& folder, std::size_t left);
// Frees what fill_file_system took.
void empty_file_system(const std::string& folder);

}  // namespace crashreport_test
