// Percent-encoding and percent-decoding as the URL Standard defines them, over UTF-8 bytes
// (URL Standard §1.3 "Percent-encoded bytes", https://url.spec.whatwg.org/#percent-encoded-bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace url {

// The percent-encode sets of the URL Standard. Each set contains the sets listed before it, except
// that `special_query` extends `query` only by the apostrophe.
enum class EncodeSet : std::uint8_t {
  c0_control,     // C0 controls and every byte above 0x7E
  fragment,       // c0_control + space " < > `
  query,          // c0_control + space " # < >
  special_query,  // query + '
  path,           // query + ? ^ ` { }
  userinfo,       // path + / : ; = @ [ \ ] |
  component,      // userinfo + $ % & + ,
  form,           // component + ! ' ( ) ~
};

constexpr std::uint8_t encode_set_bit(EncodeSet set) {
  return std::uint8_t(1u << unsigned(set));
}

// For each byte, the sets that contain it, one encode_set_bit each.
inline constexpr std::array<std::uint8_t, 256> kEncodeSets = [] {
  struct Definition {
    EncodeSet set;
    EncodeSet parent;
    std::string_view extra;
  };
  constexpr Definition definitions[] = {
      {EncodeSet::fragment, EncodeSet::c0_control, " \"<>`"},
      {EncodeSet::query, EncodeSet::c0_control, " \"#<>"},
      {EncodeSet::special_query, EncodeSet::query, "'"},
      {EncodeSet::path, EncodeSet::query, "?^`{}"},
      {EncodeSet::userinfo, EncodeSet::path, "/:;=@[\\]^|"},
      {EncodeSet::component, EncodeSet::userinfo, "$%&+,"},
      {EncodeSet::form, EncodeSet::component, "!'()~"},
  };
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (byte < 0x20 || byte > 0x7E) table[byte] = 0xFF;
  }
  for (const auto& definition : definitions) {  // parents come before their children
    for (unsigned byte = 0x20; byte <= 0x7E; ++byte) {
      if (table[byte] & encode_set_bit(definition.parent)) {
        table[byte] |= encode_set_bit(definition.set);
      }
    }
    for (unsigned char byte : definition.extra) table[byte] |= encode_set_bit(definition.set);
  }
  return table;
}();

// True when `byte` is in `set`. Bytes of multi-byte UTF-8 sequences are in every set.
constexpr bool in_encode_set(unsigned char byte, EncodeSet set) {
  return kEncodeSets[byte] & encode_set_bit(set);
}

// Appends the percent-encoded form of `byte` ("%" and two upper-case hex digits) to `out`.
inline void append_percent_encoded(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
  out.append(encoded, 3);
}

// Appends `input` to `out`, percent-encoding each byte in `set` (upper-case hex digits).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set);

// Decodes %XY sequences; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

// Replaces ill-formed UTF-8 sequences by U+FFFD; returns false when `input` was already well formed
// (and leaves `out` untouched then).
bool repair_utf8(std::string_view input, std::string& out);

}  // namespace url
