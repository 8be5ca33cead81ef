/*
 * Tests user_dirs_entry, which reads one key from the text of a user-dirs.dirs file. It returns
 * the folder as an absolute path with "$HOME" replaced by the given home, or nothing.
 */
#include "toolkit/download/user_dirs.h"

#include <gtest/gtest.h>

namespace {

using toolkit::download::user_dirs_entry;

TEST(UserDirsEntry, ReadsTheFileAsDesktopsWriteIt) {
  struct EntryCase {
    std::string text;
    std::optional<std::string> folder;
  };
  // A valid line is KEY="value", with optional spaces around the key and "=", backslash escapes
  // for quote and backslash, and a trailing slash dropped. The value must be absolute, exactly
  // "$HOME", or start with "$HOME/". A later valid line overrides an earlier one, while an invalid
  // later line is skipped. A missing or unclosed quote, a dangling backslash, or a NUL in the
  // value gives nothing.
  const EntryCase cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ayse/Downloads"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\nXDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n",
       "/home/ayse/İndirilenler"},
      {"XDG_DOWNLOAD_DIR=\"/srv/indirme/\"", "/srv/indirme"},
      {"  XDG_DOWNLOAD_DIR = \"$HOME/a b\"", "/home/ayse/a b"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/q\\\"uote\\\\d\"", "/home/ayse/q\"uote\\d"},
      // "$HOME" alone is the home folder: the caller treats it as unset.
      {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/ayse"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/ayse"},
      // The last valid line counts.
      {"XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\nXDG_DOWNLOAD_DIR=relative\n", "/b"},
      // Not set, or not in the file's form.
      {"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR_OLD=\"/x\"", std::nullopt},
      {"# XDG_DOWNLOAD_DIR=\"/x\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"Downloads\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEX/y\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=/no/quotes", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/unclosed", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/dangling\\", std::nullopt},
      {std::string("XDG_DOWNLOAD_DIR=\"/nul\0x\"", 25), std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case reads XDG_DOWNLOAD_DIR with the same home passed in, and the text is printed on
    // failure.
    EXPECT_EQ(user_dirs_entry(c.text, "XDG_DOWNLOAD_DIR", "/home/ayse"), c.folder) << c.text;
  }
}

}  // namespace
