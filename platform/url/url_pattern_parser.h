// The URL Pattern pattern parser: a component's pattern string becomes a part list, from which the
// matcher, the equivalent regular expression and the normalised pattern string are made. Internal
// to the url library.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "url/url_pattern_error.h"

namespace url::pattern {

enum class PartType : std::uint8_t { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier : std::uint8_t { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  Modifier modifier = Modifier::none;
  std::string value;  // the text of a fixed part, the expression of a regexp part
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct Options {
  char delimiter = 0;  // 0: none
  char prefix = 0;     // 0: none
  bool ignore_case = false;
};

inline constexpr Options kDefaultOptions{};
inline constexpr Options kHostnameOptions{'.', 0, false};
inline constexpr Options kPathnameOptions{'/', '/', false};

// Canonicalises fixed text of one component (the standard's encoding callback).
using EncodingCallback = std::expected<std::string, PatternError> (*)(std::string_view);

[[nodiscard]] std::expected<std::vector<Part>, PatternError> parse_pattern_string(
    std::string_view input, const Options& options, EncodingCallback encode);

// The regular expression (ECMAScript syntax) equivalent to a part list, anchored at both ends.
std::string generate_regexp_string(const std::vector<Part>& parts, const Options& options);

// The normalised pattern string of a part list.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

std::string escape_pattern_string(std::string_view input);
std::string escape_regexp_string(std::string_view input);
std::string segment_wildcard_regexp(const Options& options);

}  // namespace url::pattern
