// The error of a failed URL parse: the parser's reason, as a short text.
#pragma once

#include <string_view>

namespace url {

class ParseError {
 public:
  constexpr explicit ParseError(std::string_view reason) : reason_(reason) {}
  // The reason's display text, for example "invalid port number". Static storage.
  [[nodiscard]] constexpr std::string_view reason() const { return reason_; }
  friend constexpr bool operator==(const ParseError&, const ParseError&) = default;

 private:
  std::string_view reason_;
};

// The reasons the parser gives.
namespace reason {
inline constexpr ParseError empty_host{"empty host"};
inline constexpr ParseError invalid_port{"invalid port number"};
inline constexpr ParseError invalid_ipv4{"invalid IPv4 address"};
inline constexpr ParseError invalid_ipv6{"invalid IPv6 address"};
inline constexpr ParseError invalid_domain_character{"invalid domain character"};
inline constexpr ParseError invalid_idna{"invalid international domain name"};
inline constexpr ParseError relative_without_base{"relative URL without a base"};
inline constexpr ParseError relative_with_opaque_base{"relative URL with a cannot-be-a-base base"};
inline constexpr ParseError invalid_scheme{"invalid scheme"};
}  // namespace reason

}  // namespace url
