// A strict JSON parser (RFC 8259) for the bridge's messages, built for their one large case: a
// long array of small integers (a byte payload sent as JSON), which it reads several times faster
// than the general-purpose parser.
//
// Beyond the RFC it refuses, with a reason: duplicate keys in one object, nesting deeper than
// kMaxJsonDepth, ill-formed UTF-8, unpaired surrogate escapes, and numbers that overflow a double.
// Integers are kept as unsigned (non-negative) or signed 64-bit values when they fit, like parsed
// text elsewhere; other numbers become doubles.
//
// A call's arguments are read with byte arrays on: then an array whose elements are all plain
// integers from 0 to 255 ("7", not "7.0", "-0" or "07") is read straight into a byte vector, a
// binary value with the subtype kByteArraySubtype, instead of one JSON value per element. It
// accepts and refuses the same texts, with the same errors; plain_json() turns such a value back
// into what the parser gives without the option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit::ipc {

inline constexpr std::size_t kMaxJsonDepth = 512;

// The subtype that marks a binary value as a byte array read from text.
inline constexpr std::uint8_t kByteArraySubtype = 0xBA;

struct ParseOptions {
  bool byte_arrays = false;
};

struct JsonError {
  std::size_t offset;  // byte at which the text went wrong
  std::string reason;
};

std::expected<nlohmann::json, JsonError> parse_json(std::string_view text,
                                                    ParseOptions options = {});

// True for a byte array read with ParseOptions::byte_arrays.
bool is_byte_array(const nlohmann::json& value);

// `value` with every byte array in it turned into an array of unsigned integers.
nlohmann::json plain_json(const nlohmann::json& value);

// Finding a few members of a large text without reading the rest of it. Offsets are into `text`.
//
// The offset of the value of the first member named `key` (compared after unescaping) of the
// object whose '{' is at `at`, blanks skipped. The members before it are stepped over, not read:
// strings and nesting are followed, nothing else is checked, so the text may still turn out not
// to be JSON. Nothing when the object ends first or its text is not understood on the way.
std::optional<std::size_t> find_member(std::string_view text, std::size_t at, std::string_view key);

// The JSON string at `at`, read; nothing when the text there is no well-formed string.
std::optional<std::string> read_string_at(std::string_view text, std::size_t at);

}  // namespace toolkit::ipc
