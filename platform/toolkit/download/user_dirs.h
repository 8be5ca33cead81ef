// The folders a user has chosen for kinds of files (XDG user directories, the user-dirs.dirs
// file that desktop settings write).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace toolkit::download {

// The folder that `file_text`, the text of a user-dirs.dirs file, gives for `key` (for example
// "XDG_DOWNLOAD_DIR"), with "$HOME" replaced by `home`; nothing when the file does not set it.
// The file holds lines `KEY="$HOME/relative"` or `KEY="/absolute"`, with "\" escaping the next
// character; lines in any other form are ignored, and the last valid line for a key counts.
// Trailing slashes are removed.
std::optional<std::string> user_dirs_entry(std::string_view file_text, std::string_view key,
                                           std::string_view home);

}  // namespace toolkit::download
