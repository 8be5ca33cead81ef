/*
 * Reads a web-platform-tests JSON file from the data folder fixed at build time and parses it with
 * nlohmann::json after a textual pass over its escapes. The pass swaps each escaped lone surrogate
 * for U+FFFD while keeping valid surrogate pairs and escaped backslashes, since the parser rejects
 * unpaired surrogate escapes.
 */
#include "wpt_data.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace url_test {
namespace {

// Reads four hex digits at `at`, returning -1 when fewer than four remain or any is not hex;
// "D83D" gives 0xD83D.
int hex4(const std::string& text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Rewrites "\uXXXX" escapes of unpaired surrogates to "\uFFFD".
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escaped backslash is copied whole, so a 'u' after it is plain text and not an escape.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out.append("\\\\");
      ++i;
      continue;
    }
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
      const int unit = hex4(text, i + 2);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const bool paired = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                            hex4(text, i + 8) >= 0xDC00 && hex4(text, i + 8) <= 0xDFFF;
        if (paired) {
          // A high and low escape pair spans twelve characters; the loop's own increment takes the
          // twelfth step.
          out.append(text, i, 12);
          i += 11;
        } else {
          out.append("\\uFFFD");
          i += 5;
        }
        continue;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out.append("\\uFFFD");
        i += 5;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::optional<std::string> wpt_dir() {
  const std::filesystem::path dir(VOSTANE_WPT_DIR);
  if (!std::filesystem::is_directory(dir)) return std::nullopt;
  return dir.string();
}

nlohmann::json load_wpt(const std::string& name) {
  const auto dir = wpt_dir();
  if (!dir) throw std::runtime_error("web-platform-tests data folder missing");
  std::ifstream file(std::filesystem::path(*dir) / name, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + name);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

}  // namespace url_test
