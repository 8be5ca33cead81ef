#include "crashreport/dsn.h"

#include <algorithm>
#include <charconv>

namespace crashreport {
namespace {

bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool all_of(std::string_view text, bool (*pred)(char)) {
  return std::all_of(text.begin(), text.end(), pred);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_host_char(char c) {
  return is_alnum(c) || c == '.' || c == '-' || c == '_';
}
bool is_ipv6_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}
bool is_path_char(char c) {
  return is_alnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~';
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

}  // namespace

std::expected<Dsn, std::string> parse_dsn(std::string_view text) {
  using Error = std::unexpected<std::string>;
  if (text.empty()) return Error("the DSN is empty");
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f) {
      return Error("the DSN contains a space, a control or a non-ASCII character");
    }
  }
  Dsn dsn;
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return Error("the DSN has no scheme");
  dsn.scheme = lower(text.substr(0, scheme_end));
  if (dsn.scheme != "http" && dsn.scheme != "https") {
    return Error("the DSN's scheme must be http or https");
  }
  std::string_view rest = text.substr(scheme_end + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) {
    return Error("the DSN must not have a query or a fragment");
  }
  const auto path_start = rest.find('/');
  std::string_view authority = rest.substr(0, path_start);
  std::string_view path = path_start == std::string_view::npos ? "" : rest.substr(path_start);

  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return Error("the DSN has no public key");
  std::string_view userinfo = authority.substr(0, at);
  std::string_view hostport = authority.substr(at + 1);
  const auto colon = userinfo.find(':');
  const std::string_view key = userinfo.substr(0, colon);
  if (key.empty()) return Error("the DSN has no public key");
  if (!all_of(key, is_alnum)) return Error("the DSN's public key must be letters and digits");
  dsn.public_key = key;
  if (colon != std::string_view::npos) {
    const std::string_view secret = userinfo.substr(colon + 1);
    if (secret.empty() || !all_of(secret, is_alnum)) {
      return Error("the DSN's secret key must be letters and digits");
    }
    dsn.secret_key = std::string(secret);
  }

  std::string_view port_text;
  if (hostport.starts_with('[')) {
    const auto close = hostport.find(']');
    if (close == std::string_view::npos) return Error("the DSN's IPv6 host has no closing ']'");
    const auto inner = hostport.substr(1, close - 1);
    if (inner.empty() || !all_of(inner, is_ipv6_char)) {
      return Error("the DSN's IPv6 host is not valid");
    }
    dsn.host = hostport.substr(0, close + 1);
    const auto after = hostport.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':')
        return Error("the DSN's host is followed by something other than a port");
      port_text = after.substr(1);
      if (port_text.empty()) return Error("the DSN's port is empty");
    }
  } else {
    const auto port_colon = hostport.find(':');
    const auto host = hostport.substr(0, port_colon);
    if (host.empty()) return Error("the DSN has no host");
    if (!all_of(host, is_host_char)) return Error("the DSN's host is not a valid host name");
    dsn.host = lower(host);
    if (port_colon != std::string_view::npos) {
      port_text = hostport.substr(port_colon + 1);
      if (port_text.empty()) return Error("the DSN's port is empty");
    }
  }
  if (!port_text.empty()) {
    unsigned value = 0;
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || value == 0 ||
        value > 65535) {
      return Error("the DSN's port must be a number from 1 to 65535");
    }
    dsn.port = static_cast<std::uint16_t>(value);
  }

  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.empty()) return Error("the DSN has no project");
  if (!all_of(path, is_path_char)) return Error("the DSN's path contains an invalid character");
  const auto last = path.rfind('/');
  const auto project = path.substr(last + 1);
  if (project.empty()) return Error("the DSN has no project");
  if (!all_of(project, is_digit)) return Error("the DSN's project must be a number");
  dsn.project_id = project;
  dsn.path = path.substr(0, last + 1);
  if (dsn.path.find("//") != std::string::npos) {
    return Error("the DSN's path contains an empty segment");
  }
  return dsn;
}

std::string Dsn::envelope_url() const {
  std::string url = scheme + "://" + host;
  if (port) url += ":" + std::to_string(*port);
  return url + path + "api/" + project_id + "/envelope/";
}

std::string Dsn::auth_header(std::string_view client) const {
  std::string header = "Sentry sentry_version=7, sentry_client=";
  header += client;
  header += ", sentry_key=" + public_key;
  if (secret_key) header += ", sentry_secret=" + *secret_key;
  return header;
}

std::string Dsn::text() const {
  std::string out = scheme + "://" + public_key;
  if (secret_key) out += ":" + *secret_key;
  out += "@" + host;
  if (port) out += ":" + std::to_string(*port);
  return out + path + project_id;
}

}  // namespace crashreport
