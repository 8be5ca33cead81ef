/*
 * Finds the download folder. It reads user-dirs.dirs from the config home and takes
 * XDG_DOWNLOAD_DIR as user_dirs_entry resolves it against the home folder. That folder is created
 * and used unless it turns out to be the home folder; otherwise ~/Downloads is created and used
 * instead. Home-folder checks compare paths lexically and also by device and inode, so links to
 * home are caught.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "toolkit/download/download_folder.h"
#include "toolkit/download/user_dirs.h"

namespace toolkit::download {
namespace {

namespace fs = std::filesystem;

// user-dirs.dirs is a few lines; anything larger is not one.
constexpr std::streamsize kMaxUserDirsBytes = 64 * 1024;

std::optional<fs::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  // An unset or relative value counts as missing; for example, HOME=relative/dir is ignored.
  if (!value || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

fs::path password_home() {
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  // Any failure falls back to "/": no entry, an entry too large for the 16 KiB buffer, or a home
  // directory that is not absolute.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return fs::path("/");
}

std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(kMaxUserDirsBytes), '\0');
  in.read(text.data(), kMaxUserDirsBytes);
  // At most 64 KiB is read, and a longer file is parsed cut at that size. gcount() gives the bytes
  // actually read, so a 300-byte file yields 300 characters.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The same folder on disk (links followed), when both exist.
bool same_folder(const fs::path& a, const fs::path& b) {
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::expected<fs::path, std::string> make_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return std::unexpected("the download folder " + folder.string() +
                           " cannot be created: " + error.message());
  }
  if (!fs::is_directory(folder, error)) {
    return std::unexpected("the download folder " + folder.string() + " is not a folder");
  }
  return folder;
}

}  // namespace

FolderSettings FolderSettings::from_process() {
  FolderSettings settings;
  settings.home = absolute_variable("HOME").value_or(password_home());
  settings.config_home = absolute_variable("XDG_CONFIG_HOME").value_or(settings.home / ".config");
  return settings;
}

std::expected<fs::path, std::string> download_folder(const FolderSettings& settings) {
  const fs::path& home = settings.home;
  if (auto text = read_small_file(settings.config_home / "user-dirs.dirs")) {
    if (auto chosen = user_dirs_entry(*text, "XDG_DOWNLOAD_DIR", home.string())) {
      const fs::path folder = fs::path(*chosen).lexically_normal();
      // Both "/home/u" and "/home/u/" are compared because the two differ as paths. same_folder
      // catches a link to the home folder when the folder already exists.
      const bool is_home = folder == home.lexically_normal() ||
                           folder == (home / "").lexically_normal() || same_folder(folder, home);
      if (!is_home) {
        auto made = make_folder(folder);
        // The home check is repeated after creation because stat can only compare a folder that
        // exists. If creation fails or the folder is home, the fallback is used.
        if (made && !same_folder(*made, home)) return made;
      }
    }
  }
  auto fallback = make_folder(home / "Downloads");
  if (!fallback) return fallback;
  // This is reachable only when ~/Downloads is a link to the home folder, which is reported as an
  // error rather than used.
  if (same_folder(*fallback, home)) {
    return std::unexpected("the download folder " + fallback->string() +
                           " is the home folder itself");
  }
  return fallback;
}

}  // namespace toolkit::download
