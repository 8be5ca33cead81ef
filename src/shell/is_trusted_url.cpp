/*
 * Checks whether an address may stay in the main window by comparing its host with the product
 * domain, the preview host's sub-domains, the loopback names and the start page's host. The
 * two-argument form reads those hosts from the build settings.
 */
#include "shell/is_trusted_url.h"

#include "settings.h"

namespace shell {
namespace {

// `host` is a sub-domain of `domain` at any depth: it ends with "." and `domain`.
bool is_subdomain(std::string_view host, std::string_view domain) {
  // The dot check stops look-alikes. With domain "example.com", "a.example.com" passes but
  // "badexample.com" fails, because the byte before the suffix is "b".
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

TrustedHosts trusted_hosts() {
  return {.product_domain = settings::product_domain, .preview_host = settings::preview_host};
}

bool is_trusted_url(const url::Url& address, std::optional<std::string_view> start_host) {
  return is_trusted_url(address, start_host, trusted_hosts());
}

bool is_trusted_url(const url::Url& address, std::optional<std::string_view> start_host,
                    const TrustedHosts& hosts) {
  const auto scheme = address.scheme();
  if (scheme != "http" && scheme != "https") return false;
  // Addresses without a host are rejected before any host comparison.
  if (!address.has_host()) return false;
  // The parser has lower-cased and normalised the host: byte comparisons suffice.
  const auto host = address.hostname();
  return host == hosts.product_domain || is_subdomain(host, hosts.product_domain) ||
         is_subdomain(host, hosts.preview_host) || host == "localhost" || host == "127.0.0.1" ||
         (start_host && equals_ignoring_ascii_case(*start_host, host));
}

}  // namespace shell
