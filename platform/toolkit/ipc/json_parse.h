// A strict JSON parser (RFC 8259) for the bridge's messages, built for their one large case: a
// long array of small integers (a byte payload sent as JSON), which it reads several times faster
// than the general-purpose parser.
//
// Beyond the RFC it refuses, with a reason: duplicate keys in one object, nesting deeper than
// kMaxJsonDepth, ill-formed UTF-8, unpaired surrogate escapes, and numbers that overflow a double.
// Integers are kept as unsigned (non-negative) or signed 64-bit values when they fit, like parsed
// text elsewhere; other numbers become doubles.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace toolkit::ipc {

inline constexpr std::size_t kMaxJsonDepth = 512;

struct JsonError {
  std::size_t offset;  // byte at which the text went wrong
  std::string reason;
};

std::expected<nlohmann::json, JsonError> parse_json(std::string_view text);

}  // namespace toolkit::ipc
