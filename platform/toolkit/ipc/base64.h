// Base64 (RFC 4648, standard alphabet, padded), as the page scripts encode byte payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit::ipc {

// The bytes of `text`; nothing when it is not canonical padded base64 (wrong length, a character
// outside the alphabet, misplaced padding, or non-zero bits after the last byte).
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// The canonical padded form of `bytes`.
std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace toolkit::ipc
