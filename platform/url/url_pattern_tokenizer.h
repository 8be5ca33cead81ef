// The URL Pattern tokenizer: splits a pattern string into tokens (names, regexp groups, modifiers,
// braces, characters). Internal to the url library.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "url/url_pattern_error.h"

namespace url::pattern {

enum class TokenType : std::uint8_t {
  open,            // {
  close,           // }
  regexp,          // (...)
  name,            // :name
  character,       // any other code point
  escaped_char,    // \x
  other_modifier,  // ? or +
  asterisk,        // *
  end,
  invalid_char,  // only under the lenient policy
};

enum class TokenizePolicy : std::uint8_t { strict, lenient };

struct Token {
  TokenType type;
  std::size_t index;       // byte offset of the token in the input
  std::string_view value;  // a view into the input
};

// `input` must be well-formed UTF-8; the tokens view into it.
[[nodiscard]] std::expected<std::vector<Token>, PatternError> tokenize(std::string_view input,
                                                                       TokenizePolicy policy);

// Whether `cp` may appear in a group name (first: at its start).
bool is_valid_name_code_point(char32_t cp, bool first);

}  // namespace url::pattern
