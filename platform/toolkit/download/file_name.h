// File names for downloads: what a page suggests, made safe to create in the download folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit::download {

// The longest name safe_file_name() gives, in bytes: well under the 255 that file systems allow,
// leaving room for a " (n)" that numbered_file_name() adds.
inline constexpr std::size_t kMaxFileNameBytes = 200;

// The name given when nothing usable is left of the suggestion.
inline constexpr std::string_view kFallbackFileName = "download";

// `suggested` (UTF-8, as a response or a link suggests it) as one plain file name in the folder:
// - path separators and the characters Windows refuses in names (<>:"/\|?*) become "_", so no
//   name reaches outside the folder or means a different file on another system;
// - control characters, ill-formed UTF-8 and the invisible direction marks that can make
//   "fatura\u202Efdp.sh" look like a PDF also become "_";
// - leading dots and white space are removed (no hidden files, never "." or ".."), as are trailing
//   dots and white space;
// - a name that Windows reserves for a device (CON, NUL, COM1, ...) gets a leading "_";
// - a longer name is cut to kMaxFileNameBytes on a character boundary, keeping its extension;
// - an empty result becomes kFallbackFileName.
std::string safe_file_name(std::string_view suggested);

// `name` with " (n)" before its extension: "fatura.pdf", 1 gives "fatura (1).pdf";
// "arsiv.tar.gz", 2 gives "arsiv (2).tar.gz"; "notlar", 3 gives "notlar (3)".
std::string numbered_file_name(std::string_view name, std::uint32_t n);

}  // namespace toolkit::download
