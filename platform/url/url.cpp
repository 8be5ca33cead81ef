// The URL record's serialised form and accessors, and the entry points of parsing. The parser
// itself is in basic_parser.cpp.
#include "url/url.h"

#include <algorithm>

#include "url/percent_encode.h"
#include "url/url_record.h"

namespace url {

namespace {
// URL Standard §4.2 URL miscellaneous (#special-scheme, #default-port): the default port of a
// special scheme, -1 for file, -2 for every scheme that is not special.
int scheme_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      return scheme == "ws" ? 80 : -2;
    case 3:
      return scheme == "ftp" ? 21 : scheme == "wss" ? 443 : -2;
    case 4:
      return scheme == "http" ? 80 : scheme == "file" ? -1 : -2;
    case 5:
      return scheme == "https" ? 443 : -2;
    default:
      return -2;
  }
}
}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme_port(scheme) != -2;
}

int default_port(std::string_view scheme) {
  return std::max(scheme_port(scheme), -1);
}

// The getters of URL Standard §6.1 "URL class" (#dom-url-search, #dom-url-hash), read from href.
std::string_view Url::search() const {
  if (!has_query_ || query_begin_ == (has_fragment_ ? fragment_begin_ - 1 : href_.size())) {
    return {};
  }
  return slice(query_begin_ - 1, has_fragment_ ? fragment_begin_ - 1 : std::uint32_t(href_.size()));
}

std::string_view Url::hash() const {
  if (!has_fragment_ || fragment_begin_ == href_.size()) return {};
  return slice(fragment_begin_ - 1, std::uint32_t(href_.size()));
}

std::optional<std::string_view> Url::query() const {
  if (!has_query_) return std::nullopt;
  return slice(query_begin_, has_fragment_ ? fragment_begin_ - 1 : std::uint32_t(href_.size()));
}

std::optional<std::string_view> Url::fragment() const {
  if (!has_fragment_) return std::nullopt;
  return slice(fragment_begin_, std::uint32_t(href_.size()));
}

std::optional<std::uint16_t> Url::port_number() const {
  if (port_end_ == port_begin_) return std::nullopt;
  unsigned value = 0;
  for (char c : port()) value = value * 10 + unsigned(c - '0');
  return static_cast<std::uint16_t>(value);
}

// URL Standard §4.7 Origin (#concept-url-origin), serialised as HTML's "serialization of an
// origin". A blob URL has the origin of the URL in its path when that is http(s).
std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out;
    out.reserve(s.size() + 3 + host().size());
    out.append(s).append("://").append(host());
    return out;
  }
  return "null";
}

// URL Standard §4.5 URL serializing (#concept-url-serializer), which also records where each
// component starts in the result. A URL without a host whose path starts with an empty segment
// gets "/." before the path, so that it does not read as a scheme-relative URL.
class UrlBuilder {
 public:
  static Url build(const detail::UrlRecord& record) {
    Url url;
    std::string& out = url.href_;
    const bool credentials = !record.username.empty() || !record.password.empty();
    out.reserve(record.scheme.size() + record.username.size() + record.password.size() +
                record.host.size() + record.path.size() + record.query.size() +
                record.fragment.size() + 16);
    out.append(record.scheme).push_back(':');
    url.scheme_end_ = std::uint32_t(record.scheme.size());
    url.special_ = record.special();
    auto here = [&] { return std::uint32_t(out.size()); };
    if (record.has_host) {
      out.append("//");
      url.username_begin_ = here();
      out.append(record.username);
      url.username_end_ = url.password_begin_ = url.password_end_ = here();
      if (!record.password.empty()) {
        out.push_back(':');
        url.password_begin_ = here();
        out.append(record.password);
        url.password_end_ = here();
      }
      if (credentials) out.push_back('@');
      url.host_begin_ = here();
      out.append(record.host);
      url.host_end_ = url.port_begin_ = url.port_end_ = here();
      if (record.port != -1) {
        out.push_back(':');
        url.port_begin_ = here();
        out.append(std::to_string(record.port));
        url.port_end_ = here();
      }
    } else {
      url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ =
          url.host_begin_ = url.host_end_ = url.port_begin_ = url.port_end_ = here();
      if (!record.opaque_path && record.segments > 1 && record.path.size() > 1 &&
          record.path[1] == '/') {
        out.append("/.");
      }
    }
    url.path_begin_ = here();
    out.append(record.path);
    url.path_end_ = here();
    if (record.has_query) {
      out.push_back('?');
      url.query_begin_ = here();
      out.append(record.query);
    }
    if (record.has_fragment) {
      out.push_back('#');
      url.fragment_begin_ = here();
      out.append(record.fragment);
    }
    url.host_kind_ = record.host_kind;
    url.has_host_ = record.has_host;
    url.opaque_path_ = record.opaque_path;
    url.has_query_ = record.has_query;
    url.has_fragment_ = record.has_fragment;
    return url;
  }
};

namespace detail {
Url to_url(const UrlRecord& record) {
  return UrlBuilder::build(record);
}
}  // namespace detail

// URL Standard §4.4 URL parsing, the "URL parser" (#concept-url-parser): the basic URL parser
// without a blob URL entry or state override, then the serialiser.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  thread_local detail::UrlRecord record;
  record.clear();
  if (auto parsed = detail::basic_parse(input, base, record); !parsed) {
    return std::unexpected(parsed.error());
  }
  return detail::to_url(record);
}

std::expected<Url, ParseError> parse(std::string_view input, std::string_view base) {
  auto parsed_base = parse(base);
  if (!parsed_base) return std::unexpected(parsed_base.error());
  return parse(input, &*parsed_base);
}

}  // namespace url
