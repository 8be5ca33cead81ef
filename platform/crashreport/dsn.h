// The address (DSN) of one project of the error-tracking service.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace crashreport {

// SCHEME://PUBLIC_KEY[:SECRET_KEY]@HOST[:PORT][/PREFIX...]/PROJECT_ID
struct Dsn {
  std::string scheme;  // "http" or "https", lower case
  std::string public_key;
  std::optional<std::string> secret_key;  // deprecated by the protocol, sent only when present
  std::string host;                       // an IPv6 literal keeps its brackets
  std::optional<std::uint16_t> port;
  std::string path;  // prefix before the project: starts and ends with '/'
  std::string project_id;

  // SCHEME://HOST[:PORT]PATH api/PROJECT/envelope/
  std::string envelope_url() const;
  // The X-Sentry-Auth header value; `client` is "name/version".
  std::string auth_header(std::string_view client) const;
  // The DSN written back in its text form.
  std::string text() const;

  bool operator==(const Dsn&) const = default;
};

// Parses a DSN. Accepts http and https; requires a public key, a host and a numeric project
// (our own policy: the service numbers its projects). The error names what is wrong.
[[nodiscard]] std::expected<Dsn, std::string> parse_dsn(std::string_view text);

}  // namespace crashreport
