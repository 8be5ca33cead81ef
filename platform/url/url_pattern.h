// URL patterns as the WHATWG URL Pattern Standard defines them.
//
//   auto pattern = url::UrlPattern::create("https://*.example.com/books/:id");
//   pattern->test(*url::parse("https://shop.example.com/books/42"));   // true
//   pattern->exec(...)->pathname.groups;                               // {"id", "42"}
//
// Each of the eight components (protocol, username, password, hostname, port, pathname, search,
// hash) is compiled from the standard's part list into a backtracking matcher that agrees with the
// regular expression the standard describes; only components with a custom regexp part such as
// "(\\d+)" use a regular-expression engine (std::wregex, ECMAScript grammar; it lacks lookbehind,
// named groups and Unicode property escapes, which the standard's engine has).
//
// The access-control form: `UrlPattern::compile_remote_origin(text)` parses `text` as a
// constructor string and then, before compiling, makes three additions: a search component that
// is absent or empty becomes "*", so does a hash component, and a pathname component that is
// absent, empty or exactly "/" becomes "*". Compile once, then call `test(const Url&)` per check;
// a compiled pattern is immutable and may be shared between threads.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url.h"
#include "url/url_pattern_error.h"
#include "url/url_pattern_matcher.h"

namespace url {

// The dictionary form of a pattern or of an input; absent members are left to the defaults.
struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
  std::optional<std::string> base_url;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

struct UrlPatternComponentResult {
  std::string input;
  // Group name and captured text (nullopt: the group took no part in the match), in order.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  enum Index : std::size_t { protocol, username, password, hostname, port, pathname, search, hash };
  static constexpr std::array<std::string_view, 8> kComponentNames{
      "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

  // From a constructor string such as "https://*.example.com/*", with an optional base URL.
  [[nodiscard]] static std::expected<UrlPattern, PatternError> create(
      std::string_view pattern, std::optional<std::string_view> base_url = std::nullopt,
      UrlPatternOptions options = {});
  // From a dictionary.
  [[nodiscard]] static std::expected<UrlPattern, PatternError> create(
      const UrlPatternInit& init, UrlPatternOptions options = {});
  // The access-control form (see the top of this file).
  [[nodiscard]] static std::expected<UrlPattern, PatternError> compile_remote_origin(
      std::string_view constructor_string);

  // Matching a parsed URL cannot fail.
  [[nodiscard]] bool test(const Url& url) const;
  [[nodiscard]] std::optional<UrlPatternResult> exec(const Url& url) const;
  // An input that does not parse as a URL gives false / nullopt. A base URL together with a
  // dictionary input is an error, as in the standard.
  [[nodiscard]] bool test(std::string_view input,
                          std::optional<std::string_view> base_url = std::nullopt) const;
  [[nodiscard]] std::optional<UrlPatternResult> exec(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  [[nodiscard]] std::expected<std::optional<UrlPatternResult>, PatternError> exec(
      const UrlPatternInit& input, std::optional<std::string_view> base_url = std::nullopt) const;

  // The normalised pattern string of one component.
  [[nodiscard]] const std::string& component(Index index) const {
    return components_[index].pattern_string();
  }
  [[nodiscard]] bool has_regexp_groups() const;

 private:
  std::optional<UrlPatternResult> match(const std::array<std::string, 8>& values,
                                        bool with_groups) const;
  static std::expected<UrlPattern, PatternError> from_processed(UrlPatternInit init,
                                                                UrlPatternOptions options);

  std::array<pattern::Component, 8> components_;
};

// The standard's constructor-string parser: splits "https://*.example.com/*" into its components.
[[nodiscard]] std::expected<UrlPatternInit, PatternError> parse_constructor_string(
    std::string_view input);

}  // namespace url
