/*
 * Picks the proxy URL for an outgoing request. Explicit options come first, then the lowercase and
 * uppercase environment variables, and the proxy is dropped when the host matches the no_proxy
 * list. Every lookup goes through the injected GetEnv, so callers choose the environment source.
 */
#include "crashreport/proxy.h"

#include <algorithm>

namespace crashreport {
namespace {

std::optional<std::string> first_set(const GetEnv& getenv,
                                     std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = getenv(name);
    // A variable set to an empty string counts as unset, so an empty http_proxy lets HTTP_PROXY
    // through.
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

bool bypassed(std::string_view host, const std::string& no_proxy) {
  std::string bare = lower(host);
  // An IPv6 literal such as "[::1]" is compared without its brackets, so a no_proxy entry "::1"
  // matches it.
  if (bare.size() > 1 && bare.front() == '[' && bare.back() == ']') {
    bare = bare.substr(1, bare.size() - 2);
  }
  std::string_view list = no_proxy;
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string entry = lower(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    entry.erase(0, entry.find_first_not_of(" \t"));
    entry.erase(entry.find_last_not_of(" \t") + 1);
    if (entry.empty()) continue;
    if (entry == "*") return true;
    // Example: entry ".example.com" becomes "example.com". Host "api.example.com" then matches
    // through the dot before the suffix, while "badexample.com" does not.
    if (entry.front() == '.') entry.erase(0, 1);
    if (bare == entry) return true;
    if (bare.size() > entry.size() && bare.ends_with(entry) &&
        bare[bare.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> choose_proxy(std::string_view scheme, std::string_view host,
                                        const std::optional<std::string>& explicit_http,
                                        const std::optional<std::string>& explicit_https,
                                        const GetEnv& getenv) {
  const bool https = scheme == "https";
  // An explicit proxy is returned before no_proxy is read, so no_proxy never bypasses it. The
  // https option applies to https only; the http one applies to every scheme.
  if (https && explicit_https) return explicit_https;
  if (explicit_http) return explicit_http;
  auto proxy = first_set(getenv, {"http_proxy", "HTTP_PROXY"});
  if (https) {
    if (auto secure = first_set(getenv, {"https_proxy", "HTTPS_PROXY"})) proxy = std::move(secure);
  }
  if (!proxy) return std::nullopt;
  if (auto no_proxy = first_set(getenv, {"no_proxy", "NO_PROXY"});
      no_proxy && bypassed(host, *no_proxy)) {
    return std::nullopt;
  }
  return proxy;
}

}  // namespace crashreport
