/*
 * Turns URL pattern inputs, either a constructor string or a UrlPatternInit dictionary, into a
 * UrlPattern of eight compiled components, and matches URLs against it. process_init fills absent
 * components from a base URL and, for URL-type input, canonicalises each value. from_processed
 * then puts "*" in absent components, drops a special scheme's default port and compiles each
 * component, choosing the pathname rules by what the compiled protocol matches. The eight
 * components use one index order everywhere: protocol, username, password, hostname, port,
 * pathname, search, hash. member, values_of, the outputs array in match and components_ all rely
 * on that order.
 */
#include "url/url_pattern.h"

#include "url/url_pattern_canonicalize.h"

namespace url {
namespace {

using pattern::Component;
// pattern keeps component text as pattern syntax; url treats it as a URL value to canonicalise.
enum class InitType : std::uint8_t { pattern, url };

// from_processed passes Index values here, so this order must match Index and values_of. The index
// is not checked and must be below 8.
std::optional<std::string>& member(UrlPatternInit& init, std::size_t index) {
  std::optional<std::string>* members[] = {&init.protocol, &init.username, &init.password,
                                           &init.hostname, &init.port,     &init.pathname,
                                           &init.search,   &init.hash};
  return *members[index];
}

// For pattern input, text taken from the base URL is escaped so that it is read literally rather
// than as pattern syntax.
std::string process_base_string(std::string_view value, InitType type) {
  return type == InitType::pattern ? pattern::escape_pattern_string(value) : std::string(value);
}

// URL Pattern Standard "is an absolute pathname" (#is-an-absolute-pathname).
bool is_absolute_pathname(std::string_view value, InitType type) {
  // For url input only a leading "/" counts; pattern input also accepts an escaped or grouped
  // slash, so "\\/a" and "{/a" are absolute but "{a" is not.
  if (value.empty()) return false;
  if (value[0] == '/') return true;
  if (type == InitType::url || value.size() < 2) return false;
  return (value[0] == '\\' || value[0] == '{') && value[1] == '/';
}

// Removes at most one character, so "https::" becomes "https:".
std::string strip_suffix(std::string_view value, char c) {
  if (!value.empty() && value.back() == c) value.remove_suffix(1);
  return std::string(value);
}
std::string strip_prefix(std::string_view value, char c) {
  if (!value.empty() && value.front() == c) value.remove_prefix(1);
  return std::string(value);
}

// URL Pattern Standard "process a URLPatternInit"
// (https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit). For InitType::url every
// component starts as "".
std::expected<UrlPatternInit, PatternError> process_init(const UrlPatternInit& init,
                                                         InitType type) {
  UrlPatternInit result;
  if (type == InitType::url) {
    // URL input gets "" for components it does not give; pattern input leaves them absent, and
    // from_processed later turns them into "*".
    for (std::size_t i = 0; i < 8; ++i) member(result, i) = "";
  }
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed) return std::unexpected(PatternError("invalid base URL '" + *init.base_url + "'"));
    base = std::move(*parsed);
    const bool p = init.protocol.has_value(), h = init.hostname.has_value(),
               o = init.port.has_value(), u = init.username.has_value(),
               w = init.password.has_value(), a = init.pathname.has_value(),
               s = init.search.has_value();
    if (!p) result.protocol = process_base_string(base->scheme(), type);
    if (type != InitType::pattern && !p && !h && !o && !u) {
      result.username = process_base_string(base->username(), type);
    }
    if (type != InitType::pattern && !p && !h && !o && !u && !w) {
      result.password = process_base_string(base->password(), type);
    }
    if (!p && !h) result.hostname = process_base_string(base->hostname(), type);
    // Not escaped: a serialised port is decimal digits only.
    if (!p && !h && !o) result.port = std::string(base->port());
    if (!p && !h && !o && !a) result.pathname = process_base_string(base->pathname(), type);
    if (!p && !h && !o && !a && !s) {
      result.search = process_base_string(base->query().value_or(""), type);
    }
    if (!p && !h && !o && !a && !s && !init.hash) {
      result.hash = process_base_string(base->fragment().value_or(""), type);
    }
  }
  // Pattern input is stored unchanged. URL input is canonicalised, and false makes the caller
  // report the original, unstripped init value.
  auto apply = [&](std::optional<std::string>& target, std::string value,
                   pattern::Canonical (*canonicalize)(std::string_view)) -> bool {
    if (type == InitType::pattern) {
      target = std::move(value);
      return true;
    }
    auto canonical = canonicalize(value);
    if (!canonical) return false;
    target = std::move(*canonical);
    return true;
  };
  auto fail = [](std::string_view component, const std::string& value) {
    return std::unexpected(PatternError("invalid " + std::string(component) + " '" + value + "'"));
  };
  // One trailing ":" is removed first, so "https:" is handled as "https".
  if (init.protocol &&
      !apply(result.protocol, strip_suffix(*init.protocol, ':'), &pattern::canonicalize_protocol)) {
    return fail("protocol", *init.protocol);
  }
  if (init.username && !apply(result.username, *init.username, &pattern::canonicalize_username)) {
    return fail("username", *init.username);
  }
  if (init.password && !apply(result.password, *init.password, &pattern::canonicalize_password)) {
    return fail("password", *init.password);
  }
  if (init.hostname && !apply(result.hostname, *init.hostname, &pattern::canonicalize_hostname)) {
    return fail("hostname", *init.hostname);
  }
  if (init.port) {
    if (type == InitType::pattern) {
      result.port = *init.port;
    } else {
      // Protocol is processed first so that the port can be checked against the protocol in
      // effect, whether it came from the init or from the base.
      auto canonical = pattern::canonicalize_port_for(*init.port, result.protocol);
      if (!canonical) return fail("port", *init.port);
      result.port = std::move(*canonical);
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname is resolved against the base path up to and including its last "/": base
    // "/a/b" with "c" gives "/a/c". Bases with opaque paths, or paths without "/", leave it
    // unchanged.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_string(base->pathname(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (type == InitType::pattern) {
      result.pathname = std::move(pathname);
    } else {
      const std::string protocol = result.protocol.value_or("");
      // An empty protocol is treated like a special one and gets hierarchical path
      // canonicalisation.
      auto canonical = protocol.empty() || is_special_scheme(protocol)
                           ? pattern::canonicalize_pathname(pathname)
                           : pattern::canonicalize_opaque_pathname(pathname);
      if (!canonical) return fail("pathname", *init.pathname);
      result.pathname = std::move(*canonical);
    }
  }
  // One leading "?" (and one leading "#" for hash below) is removed before the value is stored.
  if (init.search &&
      !apply(result.search, strip_prefix(*init.search, '?'), &pattern::canonicalize_search)) {
    return fail("search", *init.search);
  }
  if (init.hash &&
      !apply(result.hash, strip_prefix(*init.hash, '#'), &pattern::canonicalize_hash)) {
    return fail("hash", *init.hash);
  }
  return result;
}

// URL Pattern Standard "hostname pattern is an IPv6 address".
bool is_ipv6_hostname_pattern(std::string_view value) {
  // A bracket opens the hostname, either bare or escaped or grouped: "[::1]", "\\[" and "{[" all
  // count.
  if (value.size() < 2) return false;
  return value[0] == '[' || ((value[0] == '{' || value[0] == '\\') && value[1] == '[');
}

}  // namespace

// URL Pattern Standard "create" (https://urlpattern.spec.whatwg.org/#url-pattern-create), from
// the processed init: defaults, the default port dropped, each component compiled.
std::expected<UrlPattern, PatternError> UrlPattern::from_processed(UrlPatternInit init,
                                                                   UrlPatternOptions options) {
  // Afterwards every component holds a value, so the dereferences below always find one.
  for (std::size_t i = 0; i < 8; ++i) {
    if (!member(init, i)) member(init, i) = "*";
  }
  // For example, protocol "https" with port "443" gets port "", matching URLs without an explicit
  // port.
  if (is_special_scheme(*init.protocol) &&
      *init.port == std::to_string(default_port(*init.protocol))) {
    init.port = "";
  }
  UrlPattern result;
  auto compile =
      [&](Index index, pattern::EncodingCallback encode,
          const pattern::Options& component_options) -> std::expected<void, PatternError> {
    auto component = Component::compile(*member(init, index), encode, component_options);
    if (!component) return std::unexpected(component.error());
    result.components_[index] = std::move(*component);
    return {};
  };
  pattern::Options ignore_case = pattern::kDefaultOptions;
  ignore_case.ignore_case = options.ignore_case;
  // The braced initialiser runs these compiles from left to right. All five run even after a
  // failure, and the first error in array order is returned.
  const std::expected<void, PatternError> steps[] = {
      compile(protocol, &pattern::canonicalize_protocol, pattern::kDefaultOptions),
      compile(username, &pattern::canonicalize_username, pattern::kDefaultOptions),
      compile(password, &pattern::canonicalize_password, pattern::kDefaultOptions),
      is_ipv6_hostname_pattern(*init.hostname)
          ? compile(hostname, &pattern::canonicalize_ipv6_hostname, pattern::kHostnameOptions)
          : compile(hostname, &pattern::canonicalize_hostname, pattern::kHostnameOptions),
      compile(port, &pattern::canonicalize_port, pattern::kDefaultOptions),
  };
  for (const auto& step : steps) {
    if (!step) return std::unexpected(step.error());
  }
  // The pathname rules depend on the compiled protocol component, which is why compilation is
  // split in two stages. A protocol pattern such as "http{s}?" matches "http", so its pathname is
  // compiled as a special path.
  bool special = false;
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    special = special || result.components_[protocol].match(scheme);
  }
  pattern::Options path_options = special ? pattern::kPathnameOptions : pattern::kDefaultOptions;
  path_options.ignore_case = options.ignore_case;
  // Pathname, search and hash honour ignore_case; the first five components use fixed options.
  const std::expected<void, PatternError> later[] = {
      compile(pathname,
              special ? &pattern::canonicalize_pathname : &pattern::canonicalize_opaque_pathname,
              path_options),
      compile(search, &pattern::canonicalize_search, ignore_case),
      compile(hash, &pattern::canonicalize_hash, ignore_case),
  };
  for (const auto& step : later) {
    if (!step) return std::unexpected(step.error());
  }
  return result;
}

std::expected<UrlPattern, PatternError> UrlPattern::create(std::string_view pattern_text,
                                                           std::optional<std::string_view> base_url,
                                                           UrlPatternOptions options) {
  auto init = parse_constructor_string(pattern_text);
  if (!init) return std::unexpected(init.error());
  // A constructor string without a protocol can only be completed from a base URL.
  if (!base_url && !init->protocol) {
    return std::unexpected(PatternError("a relative pattern needs a base URL"));
  }
  if (base_url) init->base_url = std::string(*base_url);
  auto processed = process_init(*init, InitType::pattern);
  if (!processed) return std::unexpected(processed.error());
  return from_processed(std::move(*processed), options);
}

std::expected<UrlPattern, PatternError> UrlPattern::create(const UrlPatternInit& init,
                                                           UrlPatternOptions options) {
  auto processed = process_init(init, InitType::pattern);
  if (!processed) return std::unexpected(processed.error());
  return from_processed(std::move(*processed), options);
}

std::expected<UrlPattern, PatternError> UrlPattern::compile_remote_origin(
    std::string_view constructor_string) {
  auto init = parse_constructor_string(constructor_string);
  if (!init) return std::unexpected(init.error());
  if (!init->protocol) return std::unexpected(PatternError("a relative pattern needs a base URL"));
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  auto processed = process_init(*init, InitType::pattern);
  if (!processed) return std::unexpected(processed.error());
  return from_processed(std::move(*processed), {});
}

// True when any of the eight components has a regexp group.
bool UrlPattern::has_regexp_groups() const {
  for (const auto& component : components_) {
    if (component.has_regexp_groups()) return true;
  }
  return false;
}

// URL Pattern Standard "match" (https://urlpattern.spec.whatwg.org/#url-pattern-match).
std::optional<UrlPatternResult> UrlPattern::match(const std::array<std::string, 8>& values,
                                                  bool with_groups) const {
  // With with_groups false, only success matters, and the returned result has empty inputs and
  // groups.
  UrlPatternResult result;
  UrlPatternComponentResult* outputs[] = {&result.protocol, &result.username, &result.password,
                                          &result.hostname, &result.port,     &result.pathname,
                                          &result.search,   &result.hash};
  std::vector<std::optional<std::string>> groups;
  for (std::size_t i = 0; i < 8; ++i) {
    // groups is filled by this component's match and read only for this component before the next
    // iteration.
    if (!components_[i].match(values[i], with_groups ? &groups : nullptr)) return std::nullopt;
    if (!with_groups) continue;
    outputs[i]->input = values[i];
    const auto& names = components_[i].group_names();
    // Names and captured values are paired by position, stopping at the shorter list.
    for (std::size_t g = 0; g < names.size() && g < groups.size(); ++g) {
      outputs[i]->groups.emplace_back(names[g], std::move(groups[g]));
    }
  }
  return result;
}

namespace {
// An absent query or fragment becomes "", so "a?" and "a" give the same search value.
std::array<std::string, 8> values_of(const Url& url) {
  return {std::string(url.scheme()),
          std::string(url.username()),
          std::string(url.password()),
          std::string(url.hostname()),
          std::string(url.port()),
          std::string(url.pathname()),
          std::string(url.query().value_or("")),
          std::string(url.fragment().value_or(""))};
}
}  // namespace

bool UrlPattern::test(const Url& url) const {
  const std::string_view values[] = {
      url.scheme(), url.username(), url.password(),           url.hostname(),
      url.port(),   url.pathname(), url.query().value_or(""), url.fragment().value_or("")};
  // Every component must match; the hostname first, since it tells addresses apart soonest.
  // A "*" component matches every component of a parsed URL: the parser drops newlines and
  // percent-encodes every other code point that could end a line.
  constexpr std::size_t order[] = {3, 0, 4, 5, 1, 2, 6, 7};
  // The order array puts hostname (3) first, then protocol, port and pathname. Components that
  // match anything are skipped without running the matcher.
  for (std::size_t i : order) {
    if (components_[i].is_any()) continue;
    if (!components_[i].match(values[i])) return false;
  }
  return true;
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  return match(values_of(url), true);
}

// A base or input that fails to parse yields false rather than an error.
bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  return exec(input, base_url).has_value();
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base_url) const {
  std::optional<Url> base;
  if (base_url) {
    auto parsed = parse(*base_url);
    if (!parsed) return std::nullopt;
    base = std::move(*parsed);
  }
  auto parsed = parse(input, base ? &*base : nullptr);
  if (!parsed) return std::nullopt;
  return exec(*parsed);
}

std::expected<std::optional<UrlPatternResult>, PatternError> UrlPattern::exec(
    const UrlPatternInit& input, std::optional<std::string_view> base_url) const {
  // Only the string form accepts a base. A dictionary must carry base_url itself.
  if (base_url) {
    return std::unexpected(PatternError("a base URL cannot be given with a dictionary input"));
  }
  auto processed = process_init(input, InitType::url);
  // A dictionary that fails canonicalisation is a non-match (an empty optional), not a
  // PatternError.
  if (!processed) return std::optional<UrlPatternResult>();
  std::array<std::string, 8> values;
  for (std::size_t i = 0; i < 8; ++i) values[i] = member(*processed, i).value_or("");
  return match(values, true);
}

}  // namespace url
