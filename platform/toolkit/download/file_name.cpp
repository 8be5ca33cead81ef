/*
 * Turns a suggested download name into one file name, and numbers names that are already taken.
 * safe_file_name walks the UTF-8 text with decode and writes '_' for each ill-formed byte, control
 * character, direction mark or refused ASCII character. It then strips dots and blanks from both
 * ends and cuts an overlong name on a character boundary, keeping a short extension. Last, it
 * replaces an empty result and prefixes a device name. numbered_file_name finds the extension with
 * the same extension_start, so "x.tar.gz" keeps ".tar.gz" whole.
 */
#include "toolkit/download/file_name.h"

#include <array>
#include <optional>

namespace toolkit::download {
namespace {

// The code point at the start of `text` and its length in bytes, or nothing for a byte that does
// not start a well-formed UTF-8 sequence (overlong forms and surrogates included).
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

std::optional<Decoded> decode(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms; 0xF4 is the
  // highest lead whose values can stay at or under 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut short by the end of the text is ill-formed; the caller then replaces only its
  // lead byte and tries the bytes after it on their own.
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // E0 80 80 decodes to 0, under the 0x800 minimum, so this overlong form is refused; ED A0 80
  // decodes to 0xD800, a surrogate, and is refused too.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return Decoded{value, length};
}

bool is_control(char32_t c) {
  // Covers C0 controls, DEL and the C1 range, so a tab or newline in a suggestion also becomes
  // '_'.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Marks that change the direction in which the rest of a name is shown.
bool is_direction_mark(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool is_refused_character(char32_t c) {
  constexpr std::string_view kRefused = "<>:\"/\\|?*";
  // Only code points under 0x80 are looked up, so the cast to char cannot fold a larger code point
  // onto one of these characters.
  return c < 0x80 && kRefused.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_trimmed(char c) {
  return c == ' ' || c == '.';
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_trimmed(text.back())) text.remove_suffix(1);
  return text;
}

// Where the extension starts ("." included), or npos: the last dot, and an archive's ".tar"
// before it, never at the very start.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  const std::string_view stem = name.substr(0, dot);
  // The size test stops a name such as ".tar.gz" from getting an extension at 0: that name gives 4
  // (".gz"), while "a.tar.gz" gives 1 (".tar.gz").
  if (stem.size() > 4 && stem.ends_with(".tar")) return dot - 4;
  return dot;
}

bool is_device_name(std::string_view name) {
  // Only the part before the first dot counts, compared in upper case, so "nul.txt" and "Com3.log"
  // are both device names.
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (auto device : kPlain) {
    if (stem == device) return true;
  }
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// The longest prefix of `text` of at most `bytes` bytes that ends on a character boundary
// (`text` is well-formed UTF-8 here).
std::string_view cut(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  std::string name;
  name.reserve(suggested.size());
  while (!suggested.empty()) {
    const auto decoded = decode(suggested);
    if (!decoded) {
      name += '_';
      suggested.remove_prefix(1);
      continue;
    }
    const char32_t c = decoded->code_point;
    if (is_control(c) || is_direction_mark(c) || is_refused_character(c)) {
      name += '_';
    } else {
      name.append(suggested.substr(0, decoded->length));
    }
    suggested.remove_prefix(decoded->length);
  }

  // Trimming runs after replacement, so "..\evil" first becomes ".._evil" and then "_evil".
  std::string_view kept = name;
  while (!kept.empty() && is_trimmed(kept.front())) kept.remove_prefix(1);
  kept = trim_end(kept);

  std::string result;
  if (kept.size() <= kMaxFileNameBytes) {
    result = kept;
  } else {
    const std::size_t start = extension_start(kept);
    std::string_view extension;
    // An extension longer than 20 bytes is not kept; the whole name is then cut as stem.
    if (start != std::string_view::npos && kept.size() - start <= 20) {
      extension = kept.substr(start);
    }
    const std::string_view stem = kept.substr(0, kept.size() - extension.size());
    // A 250-byte name ending in ".pdf" keeps a stem of at most 196 bytes, then loses any trailing
    // dots and blanks, then gets ".pdf" back, giving 200 bytes at most.
    result = std::string(trim_end(cut(stem, kMaxFileNameBytes - extension.size())));
    result += extension;
  }
  // An empty result becomes "download"; a result led by a dot gets "download" in front, so ".pdf"
  // would give "download.pdf".
  if (result.empty() || result.front() == '.') result = std::string(kFallbackFileName) + result;
  // Checked on the final name, so "con" becomes "_con" and "nul.tar.gz" becomes "_nul.tar.gz".
  if (is_device_name(result)) result.insert(0, "_");
  return result;
}

std::string numbered_file_name(std::string_view name, std::uint32_t n) {
  const std::size_t start = extension_start(name);
  // With no dot past position 0, as in ".bashrc", the whole name is the stem and the number goes
  // at the end: ".bashrc (1)".
  const std::string_view stem = start == std::string_view::npos ? name : name.substr(0, start);
  const std::string_view extension =
      start == std::string_view::npos ? std::string_view() : name.substr(start);
  std::string result(stem);
  result += " (";
  result += std::to_string(n);
  result += ')';
  result += extension;
  return result;
}

}  // namespace toolkit::download
