// UTF-8 and UTF-16, the two text forms on either side of the spooler calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spooler {

// UTF-16 of a UTF-8 text. Each ill-formed sequence becomes U+FFFD (the maximal-subpart rule of
// Unicode's chapter 3), so any byte string converts.
std::u16string to_utf16(std::string_view utf8);

// UTF-16 of a UTF-8 text; nullopt when the text is not well-formed UTF-8.
std::optional<std::u16string> to_utf16_strict(std::string_view utf8);

// UTF-8 of a UTF-16 text; nullopt when the text holds an unpaired surrogate.
std::optional<std::string> to_utf8(std::u16string_view utf16);

// UTF-8 of a UTF-16 text, each unpaired surrogate replaced by U+FFFD.
std::string to_utf8_lossy(std::u16string_view utf16);

}  // namespace spooler
