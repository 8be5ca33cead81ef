/*
 * Draws 16 random bytes, sets the UUID version and variant bits, then writes each byte as two hex
 * digits, high nibble first.
 */
#include "crashreport/event_id.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <random>

namespace crashreport {

std::string new_event_id() {
  std::array<std::uint8_t, 16> bytes{};
  // A failed or short read makes std::random_device refill all 16 bytes.
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(32, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    id[2 * i] = kHex[bytes[i] >> 4];
    id[2 * i + 1] = kHex[bytes[i] & 0x0f];
  }
  return id;
}

}  // namespace crashreport
