// Percent-encoding and percent-decoding as the URL Standard defines them, over UTF-8 bytes.
#pragma once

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

// True when `byte` is in `set`. Bytes of multi-byte UTF-8 sequences are in every set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `input` to `out`, percent-encoding each byte in `set` (upper-case hex digits).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set);

// Decodes %XY sequences; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

// Replaces ill-formed UTF-8 sequences by U+FFFD; returns false when `input` was already well formed
// (and leaves `out` untouched then).
bool repair_utf8(std::string_view input, std::string& out);

}  // namespace url
