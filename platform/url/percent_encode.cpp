#include "percent_encode.h"

#include <cstring>

namespace url {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// §1.3 "percent-encode after encoding" for UTF-8, byte by byte
// (#string-percent-encode-after-encoding).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set) {
  const std::uint8_t mask = encode_set_bit(set);
  std::size_t run = 0;  // start of the pending run of bytes that need no encoding
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (kEncodeSets[byte] & mask) {
      out.append(input.substr(run, i - run));
      append_percent_encoded(out, byte);
      run = i + 1;
    }
  }
  out.append(input.substr(run));
}

// §1.3 "percent-decode" (#percent-decode).
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size()) {
      const int high = hex_value(input[i + 1]), low = hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

// Encoding Standard "UTF-8 decode without BOM" as the URL parser sees its input: each maximal
// ill-formed subpart becomes U+FFFD.
bool repair_utf8(std::string_view input, std::string& out) {
  // Length of the well-formed sequence at `i`, or 0 with `consumed` set to the length of the
  // maximal ill-formed subpart (which becomes one U+FFFD).
  auto sequence = [&](std::size_t i, std::size_t& consumed) -> std::size_t {
    const auto b0 = static_cast<unsigned char>(input[i]);
    consumed = 1;
    if (b0 < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= input.size()) return 0;
      const auto b = static_cast<unsigned char>(input[i + k]);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
      consumed = k + 1;
    }
    return length;
  };
  std::size_t i = 0, consumed = 0;
  while (i < input.size()) {
    if (i + 8 <= input.size()) {  // eight ASCII bytes at a time
      std::uint64_t word;
      std::memcpy(&word, input.data() + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t length = sequence(i, consumed);
    if (length == 0) break;
    i += length;
  }
  if (i == input.size()) return false;
  out.assign(input.substr(0, i));
  while (i < input.size()) {
    const std::size_t length = sequence(i, consumed);
    if (length == 0) {
      out.append("\xEF\xBF\xBD");
      i += consumed;
    } else {
      out.append(input.substr(i, length));
      i += length;
    }
  }
  return true;
}

}  // namespace url
