// URLs as the WHATWG URL Standard defines them: `url::parse` runs the basic URL parser and gives a
// `Url`, which holds the serialised text (href) once and the standard's accessors as views into it.
//
//   auto parsed = url::parse("HTTPS://Example.COM:443/a/../b?q#f");
//   parsed->href();      // "https://example.com/b?q#f"
//   parsed->hostname();  // "example.com"
//
// Hosts are serialised as the standard says: domains lower-cased and in ASCII (UTS #46), IPv4 in
// dotted decimal whatever numeric form the input used, IPv6 compressed and in brackets, opaque
// hosts of non-special schemes percent-encoded. A failure carries the parser's reason.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/host.h"
#include "url/parse_error.h"

namespace url {

class Url {
 public:
  // The whole serialised URL.
  [[nodiscard]] std::string_view href() const { return href_; }
  // The scheme followed by ":", for example "https:".
  [[nodiscard]] std::string_view protocol() const { return slice(0, scheme_end_ + 1); }
  // The scheme alone, lower-cased.
  [[nodiscard]] std::string_view scheme() const { return slice(0, scheme_end_); }
  [[nodiscard]] std::string_view username() const { return slice(username_begin_, username_end_); }
  [[nodiscard]] std::string_view password() const { return slice(password_begin_, password_end_); }
  // hostname, then ":" and the port when the URL has a port.
  [[nodiscard]] std::string_view host() const {
    return slice(host_begin_, port_end_ > port_begin_ ? port_end_ : host_end_);
  }
  // The serialised host; "" when the URL has none.
  [[nodiscard]] std::string_view hostname() const { return slice(host_begin_, host_end_); }
  // The port in decimal; "" when the URL has none (a scheme's default port is never kept).
  [[nodiscard]] std::string_view port() const { return slice(port_begin_, port_end_); }
  [[nodiscard]] std::string_view pathname() const { return slice(path_begin_, path_end_); }
  // "?" and the query, or "" when the query is absent or empty.
  [[nodiscard]] std::string_view search() const;
  // "#" and the fragment, or "" when the fragment is absent or empty.
  [[nodiscard]] std::string_view hash() const;
  // The serialised origin: "scheme://host[:port]" for http, https, ws, wss and ftp (and for blob
  // URLs over http or https), otherwise "null".
  [[nodiscard]] std::string origin() const;

  [[nodiscard]] bool has_host() const { return has_host_; }
  [[nodiscard]] HostKind host_kind() const { return host_kind_; }
  [[nodiscard]] bool has_opaque_path() const { return opaque_path_; }
  [[nodiscard]] bool is_special() const { return special_; }
  [[nodiscard]] std::optional<std::uint16_t> port_number() const;
  // Query and fragment without their "?" and "#"; absent when the URL has none.
  [[nodiscard]] std::optional<std::string_view> query() const;
  [[nodiscard]] std::optional<std::string_view> fragment() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class UrlBuilder;
  std::string_view slice(std::uint32_t begin, std::uint32_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }

  std::string href_;
  std::uint32_t scheme_end_ = 0;  // index of the ":" after the scheme
  std::uint32_t username_begin_ = 0, username_end_ = 0;
  std::uint32_t password_begin_ = 0, password_end_ = 0;
  std::uint32_t host_begin_ = 0, host_end_ = 0;
  std::uint32_t port_begin_ = 0, port_end_ = 0;
  std::uint32_t path_begin_ = 0, path_end_ = 0;
  std::uint32_t query_begin_ = 0;     // after the "?"; meaningful when has_query_
  std::uint32_t fragment_begin_ = 0;  // after the "#"; meaningful when has_fragment_
  HostKind host_kind_ = HostKind::empty;
  bool has_host_ = false, opaque_path_ = false, special_ = false;
  bool has_query_ = false, has_fragment_ = false;
};

// Parses `input` (UTF-8; ill-formed sequences count as U+FFFD) against an optional base URL.
[[nodiscard]] std::expected<Url, ParseError> parse(std::string_view input,
                                                   const Url* base = nullptr);
// Parses `base` first, then `input` against it.
[[nodiscard]] std::expected<Url, ParseError> parse(std::string_view input, std::string_view base);

// True for the special schemes: ftp, file, http, https, ws, wss.
bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme, or -1.
int default_port(std::string_view scheme);

}  // namespace url
