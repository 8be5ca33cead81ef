// Glob patterns over labels, in shell syntax: `*` any run of characters (also none), `?` one
// character, `[abc]` / `[a-z]` one character of a set, `[!...]` (or `[^...]`) one character
// outside it, and `\x` the character x itself. Characters are Unicode code points.
//
//   auto main_only = url::Glob::compile("main");   // matches "main" and nothing else
//   main_only->matches("main");                    // true
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url_pattern_error.h"

namespace url {

class Glob {
 public:
  // Fails on an unclosed "[" and on a trailing "\".
  [[nodiscard]] static std::expected<Glob, PatternError> compile(std::string_view pattern);

  [[nodiscard]] bool matches(std::string_view label) const;
  [[nodiscard]] const std::string& pattern() const { return pattern_; }

 private:
  enum class Kind : std::uint8_t { literal, any_char, any_run, set };
  struct Token {
    Kind kind;
    std::string text;                                   // literal
    bool negated = false;                               // set
    std::vector<std::pair<char32_t, char32_t>> ranges;  // set
  };

  bool in_set(const Token& token, char32_t cp) const;

  std::string pattern_;
  // A pattern without wildcards ("main") keeps no tokens and matches by comparing texts, which
  // also makes it cheap to copy.
  bool literal_ = false;
  std::vector<Token> tokens_;
};

}  // namespace url
