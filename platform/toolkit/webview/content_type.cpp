/*
 * Maps an asset key to a Content-Type by its file extension. The extension is looked up
 * case-insensitively in a fixed table, and text entries get a UTF-8 charset appended.
 */
#include "toolkit/webview/content_type.h"

#include <array>
#include <utility>

namespace toolkit::webview {
namespace {

struct Known {
  std::string_view extension;
  std::string_view type;
  bool text;
};

// Table extensions are stored in lower case, which equals_lower relies on: only the key's side is
// folded.
constexpr std::array kKnown{
    Known{"html", "text/html", true},       Known{"htm", "text/html", true},
    Known{"js", "text/javascript", true},   Known{"mjs", "text/javascript", true},
    Known{"css", "text/css", true},         Known{"json", "application/json", true},
    Known{"txt", "text/plain", true},       Known{"svg", "image/svg+xml", true},
    Known{"xml", "application/xml", true},  Known{"png", "image/png", false},
    Known{"jpg", "image/jpeg", false},      Known{"jpeg", "image/jpeg", false},
    Known{"gif", "image/gif", false},       Known{"webp", "image/webp", false},
    Known{"ico", "image/x-icon", false},    Known{"wasm", "application/wasm", false},
    Known{"woff", "font/woff", false},      Known{"woff2", "font/woff2", false},
    Known{"ttf", "font/ttf", false},        Known{"otf", "font/otf", false},
    Known{"pdf", "application/pdf", false}, Known{"mp4", "video/mp4", false},
    Known{"webm", "video/webm", false},     Known{"mp3", "audio/mpeg", false},
};

// Folds ASCII letters only; other bytes pass unchanged.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_lower(std::string_view text, std::string_view lower_case) {
  if (text.size() != lower_case.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != lower_case[i]) return false;
  }
  return true;
}

}  // namespace

std::string content_type_for(std::string_view key) {
  // Only the last path segment is searched for a dot, so dots in directory names are ignored.
  // "/a.b/README" has no extension and gets application/octet-stream, while "/img/Logo.PNG" yields
  // "image/png" without a charset.
  const auto slash = key.rfind('/');
  const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const auto extension = name.substr(dot + 1);
    for (const auto& known : kKnown) {
      if (!equals_lower(extension, known.extension)) continue;
      std::string type(known.type);
      if (known.text) type += "; charset=utf-8";
      return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace toolkit::webview
