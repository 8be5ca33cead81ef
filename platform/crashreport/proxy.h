// The outgoing proxy, from the options or the standard environment variables.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace crashreport {

using GetEnv = std::function<const char*(const char* name)>;

// The proxy for a request to `scheme`://`host`. An explicit proxy wins. Otherwise, for http:
// http_proxy, then HTTP_PROXY; for https: https_proxy, HTTPS_PROXY, then the http proxy. A host
// matched by no_proxy / NO_PROXY ("*", a host, or a domain suffix, comma-separated) goes direct.
// nullopt: no proxy.
std::optional<std::string> choose_proxy(std::string_view scheme, std::string_view host,
                                        const std::optional<std::string>& explicit_http,
                                        const std::optional<std::string>& explicit_https,
                                        const GetEnv& getenv);

}  // namespace crashreport
