/*
 * Reads the folder for one key from the text of a user-dirs.dirs file. user_dirs_entry splits the
 * text at newlines and passes each line to line_entry, keeping the last folder found, so a later
 * line overrides an earlier one. line_entry accepts the key, '=' and a double-quoted value, with
 * blanks allowed around the '='. The value must start with "$HOME" or '/', and a backslash takes
 * the next byte literally.
 */
#include "toolkit/download/user_dirs.h"

namespace toolkit::download {
namespace {

void skip_blanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// The folder on one line, or nothing when the line does not set `key` in the file's form.
std::optional<std::string> line_entry(std::string_view line, std::string_view key,
                                      std::string_view home) {
  skip_blanks(line);
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  skip_blanks(line);
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks(line);
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);

  std::string folder;
  // The check after "$HOME" stops "$HOMEDIR/x" from being read as home followed by "DIR/x";
  // "$HOME" alone gives home itself.
  if (line.starts_with("$HOME") && (line.size() == 5 || line[5] == '/' || line[5] == '"')) {
    folder = home;
    line.remove_prefix(5);
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  bool closed = false;
  while (!line.empty()) {
    char c = line.front();
    line.remove_prefix(1);
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == '\\') {
      if (line.empty()) return std::nullopt;
      c = line.front();
      line.remove_prefix(1);
    }
    folder += c;
  }
  if (!closed) return std::nullopt;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder.find('\0') != std::string::npos) return std::nullopt;
  return folder;
}

}  // namespace

std::optional<std::string> user_dirs_entry(std::string_view file_text, std::string_view key,
                                           std::string_view home) {
  std::optional<std::string> found;
  while (!file_text.empty()) {
    const auto end = file_text.find('\n');
    const std::string_view line = file_text.substr(0, end);
    // A last line without a newline consumes the rest of the text, which ends the loop.
    file_text.remove_prefix(end == std::string_view::npos ? file_text.size() : end + 1);
    if (auto folder = line_entry(line, key, home)) found = std::move(folder);
  }
  return found;
}

}  // namespace toolkit::download
