// The host parser of the URL Standard: domains (UTS #46 through ICU), IPv4 in every numeric form,
// IPv6 with compression, and opaque hosts of non-special schemes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/parse_error.h"

namespace url {

enum class HostKind : std::uint8_t { domain, ipv4, ipv6, opaque, empty };

struct Host {
  HostKind kind = HostKind::empty;
  std::string serialized;  // as the URL serialiser writes it (IPv6 with its brackets)
};

// Parses `input` as the host of a URL; `special` is whether the URL's scheme is special (opaque
// hosts are parsed only for non-special schemes).
[[nodiscard]] std::expected<Host, ParseError> parse_host(std::string_view input, bool special);

// Appends the serialised host to `out`, avoiding a temporary Host where the caller builds a URL.
[[nodiscard]] std::expected<HostKind, ParseError> parse_host_into(std::string_view input,
                                                                  bool special, std::string& out);

// The URL Standard's "domain to ASCII" with beStrict false: UTS #46 ToASCII (non-transitional,
// CheckBidi, CheckJoiners, no STD3 rules, no DNS length check), then the forbidden domain code
// point check.
[[nodiscard]] std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain);

// True for the forbidden host code points (ASCII only; all others are allowed).
bool is_forbidden_host_code_point(unsigned char c);

}  // namespace url
