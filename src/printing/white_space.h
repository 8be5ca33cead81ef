#pragma once

#include <string_view>

namespace printing {

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without its leading and trailing White_Space characters. All of them are single UTF-16
// code units, so the text is trimmed unit by unit.
std::u16string_view trim_white_space(std::u16string_view text);

}  // namespace printing
