// The canonicalisation of URL pattern components (the standard's encoding callbacks): each runs
// the URL parser on one component so that patterns and URLs are compared in the same form.
// Internal to the url library.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/url_pattern_error.h"

namespace url::pattern {

using Canonical = std::expected<std::string, PatternError>;

Canonical canonicalize_protocol(std::string_view value);
Canonical canonicalize_username(std::string_view value);
Canonical canonicalize_password(std::string_view value);
Canonical canonicalize_hostname(std::string_view value);
Canonical canonicalize_ipv6_hostname(std::string_view value);
Canonical canonicalize_port(std::string_view value);
Canonical canonicalize_port_for(std::string_view value, std::optional<std::string_view> protocol);
Canonical canonicalize_pathname(std::string_view value);
Canonical canonicalize_opaque_pathname(std::string_view value);
Canonical canonicalize_search(std::string_view value);
Canonical canonicalize_hash(std::string_view value);

}  // namespace url::pattern
