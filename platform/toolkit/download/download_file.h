// One download on its way into the download folder.
//
// The web engine writes the download into a private folder that this object makes beside the
// final place (a hidden folder inside the download folder, so the final move is a rename on the
// same file system). Only when the engine has finished is the file moved into the download folder,
// under its name or the first free "name (n)", by a rename that fails rather than replace a file
// that exists. Until then nothing in the download folder carries the name, and a download that
// fails or is cancelled leaves nothing behind: the private folder and everything the engine wrote
// into it are removed. No file that existed before is ever removed, replaced or truncated.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace toolkit::download {

class DownloadFile {
 public:
  // Makes the private folder inside `folder` for a download to be called `name`, a name that
  // safe_file_name() gave.
  static std::expected<DownloadFile, std::string> begin(const std::filesystem::path& folder,
                                                        std::string name);

  DownloadFile(DownloadFile&& other) noexcept;
  DownloadFile& operator=(DownloadFile&& other) noexcept;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  // Removes what was written unless finish() moved it into place.
  ~DownloadFile();

  // Where the engine is to write the download (a file that does not exist yet).
  std::filesystem::path temporary_path() const;

  // Moves the written file into the download folder under the first free name and gives its
  // path. On failure (nothing was written, the folder is gone, no free name) everything written
  // is removed. Either way the private folder is gone afterwards.
  std::expected<std::filesystem::path, std::string> finish();

  // Removes everything written so far and the private folder; done by the destructor too.
  void discard();

 private:
  DownloadFile(std::filesystem::path folder, int folder_fd, std::string work_name, int work_fd,
               std::string name);
  void close_all();

  std::filesystem::path folder_;
  int folder_fd_ = -1;
  std::string work_name_;  // the private folder's name inside folder_
  int work_fd_ = -1;       // -1 once finished or discarded
  std::string name_;
};

}  // namespace toolkit::download
