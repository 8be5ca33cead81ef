/*
 * Decodes and encodes padded base64 over the standard alphabet, one group of four characters to
 * three bytes. A table made at compile time maps each character to its 6-bit value and marks every
 * other byte invalid. Decoding accepts only canonical text: padding only at the very end, and zero
 * bits after the last byte.
 */
#include "toolkit/ipc/base64.h"

#include <array>

namespace toolkit::ipc {
namespace {

constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

consteval std::array<std::uint8_t, 256> decoding_table() {
  std::array<std::uint8_t, 256> table{};
  // Every byte not in the alphabet, '=' included, stays marked invalid, so padding or any foreign
  // character inside a group makes decoding fail.
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto kTable = decoding_table();

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Padding is counted only at the end; non-empty text has at least four characters here, so the
  // second-last exists.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::vector<std::uint8_t> out;
  // For example, eight characters with one '=' reserve 6 - 1 = 5 bytes.
  out.reserve(text.size() / 4 * 3 - padding);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const std::size_t pad = last ? padding : 0;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4 - pad; ++j) {
      const std::uint8_t value = kTable[static_cast<unsigned char>(text[i + j])];
      if (value == kInvalid) return std::nullopt;
      group |= std::uint32_t{value} << (18 - 6 * j);
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pad == 2) {
      // With two '=' only one byte is kept, so the low 4 bits of the second character must be
      // zero.
      if ((group & 0xFFFF) != 0) return std::nullopt;
      break;
    }
    out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pad == 1) {
      // With one '=' two bytes are kept, so the low 2 bits of the third character must be zero.
      if ((group & 0xFF) != 0) return std::nullopt;
      break;
    }
    out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  std::string text;
  // For example, 5 bytes reserve (5 + 2) / 3 * 4 = 8 characters: one full group, then a remainder
  // of 2 written as three characters and one '='.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(group >> shift) & 63]);
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    text.push_back(kAlphabet[(group >> 18) & 63]);
    text.push_back(kAlphabet[(group >> 12) & 63]);
    text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    text.push_back('=');
  }
  return text;
}

}  // namespace toolkit::ipc
