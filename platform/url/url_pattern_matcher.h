// One compiled component of a URL pattern. Matching walks the part list with backtracking in the
// same order as the standard's regular expression would, so captures agree with it; only a
// component with a custom regexp part ("(\\d+)") runs a regular-expression engine.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "url/url_pattern_error.h"
#include "url/url_pattern_parser.h"

namespace url::pattern {

class Component {
 public:
  [[nodiscard]] static std::expected<Component, PatternError> compile(std::string_view input,
                                                                      EncodingCallback encode,
                                                                      const Options& options);

  [[nodiscard]] const std::string& pattern_string() const { return pattern_string_; }
  [[nodiscard]] const std::vector<std::string>& group_names() const { return names_; }
  [[nodiscard]] bool has_regexp_groups() const { return regex_ != nullptr; }
  // The regular expression that the standard would build for this component.
  [[nodiscard]] std::string regexp_string() const {
    return generate_regexp_string(parts_, options_);
  }

  // Whether the component is "*" alone, which matches any text without a line terminator.
  [[nodiscard]] bool is_any() const { return shape_ == Shape::any && !regex_; }

  // Whether `input` matches the whole component. With `groups`, it receives one entry per group
  // name: the captured text, or nullopt for a group that took no part in the match.
  [[nodiscard]] bool match(std::string_view input,
                           std::vector<std::optional<std::string>>* groups = nullptr) const;

 private:
  // Shapes with a direct test: "", "*", a fixed text, and "*" followed by a fixed text
  // ("*.example.com").
  enum class Shape : std::uint8_t { general, empty, any, literal, any_then_literal };

  std::string pattern_string_;
  std::vector<Part> parts_;
  std::vector<std::size_t> fixed_tail_;  // per part: byte length of an all-fixed tail, or npos
  Options options_;
  std::vector<std::string> names_;
  Shape shape_ = Shape::general;
  bool memoize_ = false;  // for repeated or several wildcards (see the matcher)
  std::shared_ptr<const std::wregex> regex_;
};

}  // namespace url::pattern
