/*
 * Turns one pattern component into the form the URL parser would give it, so a pattern and a URL
 * are compared in the same form. Most functions run detail::basic_parse with a state override on a
 * per-thread scratch record from dummy_url and read back the one field it fills. Username and
 * password are percent-encoded directly, and the IPv6 form is checked by hand. Most return "" for
 * an empty value without parsing, and a parse failure becomes a PatternError naming the component
 * and the value.
 */
#include "url/url_pattern_canonicalize.h"

#include "url/percent_encode.h"
#include "url/url_record.h"

// URL Pattern Standard §3.1 "Encoding callbacks" ("canonicalize a protocol" and its siblings):
// each runs the URL Standard's basic URL parser (§4.4) on a dummy URL, most of them with a state
// override, so that patterns and URLs are compared in the same form.
namespace url::pattern {
namespace {

std::unexpected<PatternError> invalid(std::string_view component, std::string_view value) {
  return std::unexpected(
      PatternError("invalid " + std::string(component) + " '" + std::string(value) + "'"));
}

// Each thread has its own record, so concurrent calls share no state. Clearing it on every call
// keeps a scheme, port or flag from the previous call out of the next parse. The reference is
// valid only until the next call on the same thread.
detail::UrlRecord& dummy_url() {
  thread_local detail::UrlRecord record;
  record.clear();
  return record;
}

}  // namespace

Canonical canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto parsed = parse(std::string(value) + "://dummy.test");
  if (!parsed) return invalid("protocol", value);
  return std::string(parsed->scheme());
}

Canonical canonicalize_username(std::string_view value) {
  std::string out;
  percent_encode_append(out, value, EncodeSet::userinfo);
  return out;
}

Canonical canonicalize_password(std::string_view value) {
  return canonicalize_username(value);
}

Canonical canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  // Hosts are canonicalised as for a special scheme: domains lower-cased and in ASCII.
  detail::UrlRecord& url = dummy_url();
  // The host override lower-cases domains and converts them to ASCII only for a special scheme, so
  // the cleared record needs "http" first.
  url.scheme = "http";
  if (!detail::basic_parse(value, nullptr, url, detail::Override::hostname)) {
    return invalid("hostname", value);
  }
  return url.host;
}

Canonical canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    // Only A–F can reach this step in upper case, so adding 32 lower-cases them: "[::AB]" becomes
    // "[::ab]". The address shape is not checked.
    out.push_back((c >= 'A' && c <= 'Z') ? char(c + 32) : c);
  }
  return out;
}

Canonical canonicalize_port(std::string_view value) {
  return canonicalize_port_for(value, {});
}

Canonical canonicalize_port_for(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  detail::UrlRecord& url = dummy_url();
  // With a scheme, the parser leaves a port equal to that scheme's default unset, so "443" with
  // "https" gives "". Without a protocol the scheme stays empty.
  if (protocol) url.scheme = *protocol;
  if (!detail::basic_parse(value, nullptr, url, detail::Override::port)) {
    return invalid("port", value);
  }
  return url.port == -1 ? std::string() : std::to_string(url.port);
}

Canonical canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // A value without a leading "/" is parsed as "/-" plus the value, and the two added characters
  // are cut off afterwards. For example, "a b" parses as "/-a%20b" and returns "a%20b".
  const std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  detail::UrlRecord& url = dummy_url();
  if (!detail::basic_parse(modified, nullptr, url, detail::Override::path_start)) {
    return invalid("pathname", value);
  }
  return leading_slash ? url.path : url.path.substr(std::min<std::size_t>(2, url.path.size()));
}

Canonical canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  detail::UrlRecord& url = dummy_url();
  url.opaque_path = true;
  if (!detail::basic_parse(value, nullptr, url, detail::Override::opaque_path)) {
    return invalid("pathname", value);
  }
  return url.path;
}

Canonical canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  detail::UrlRecord& url = dummy_url();
  url.has_query = true;
  if (!detail::basic_parse(value, nullptr, url, detail::Override::query)) {
    return invalid("search", value);
  }
  return url.query;
}

Canonical canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  detail::UrlRecord& url = dummy_url();
  url.has_fragment = true;
  if (!detail::basic_parse(value, nullptr, url, detail::Override::fragment)) {
    return invalid("hash", value);
  }
  return url.fragment;
}

}  // namespace url::pattern
