// The folder that downloads are saved into.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace toolkit::download {

// Where the folder is looked up. from_process() reads the process's environment.
struct FolderSettings {
  std::filesystem::path home;         // the user's home folder
  std::filesystem::path config_home;  // where user-dirs.dirs lives (XDG_CONFIG_HOME)

  // HOME (or the password database when it is unset or relative) and XDG_CONFIG_HOME (or
  // ~/.config when unset or relative).
  static FolderSettings from_process();
};

// The user's download folder, created when missing: the folder that user-dirs.dirs names as
// XDG_DOWNLOAD_DIR, else ~/Downloads. Never the home folder itself: a setting that names the home
// folder (desktops use that to switch the folder off) counts as unset, and a ~/Downloads that
// is the home folder (a link to it) is an error. Fails with a text naming the folder when it
// cannot be created or is not a folder.
std::expected<std::filesystem::path, std::string> download_folder(const FolderSettings& settings);

}  // namespace toolkit::download
