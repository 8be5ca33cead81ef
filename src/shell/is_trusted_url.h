#pragma once

#include <optional>
#include <string_view>

#include "url/url.h"

namespace shell {

// The hosts the window keeps: the product's domain with its sub-domains, and the sub-domains of the
// preview host.
struct TrustedHosts {
  std::string_view product_domain;
  std::string_view preview_host;
};

// The build's settings.
TrustedHosts trusted_hosts();

// True when an address stays in the main window: http or https, and a host that is the product
// domain or one of its sub-domains, a sub-domain of the preview host, "localhost", "127.0.0.1", or
// `start_host` (compared without regard to ASCII case). Port, path, query, fragment and user info
// play no part. Pure: no allocation, no side effects.
bool is_trusted_url(const url::Url& address, std::optional<std::string_view> start_host);
bool is_trusted_url(const url::Url& address, std::optional<std::string_view> start_host,
                    const TrustedHosts& hosts);

}  // namespace shell
