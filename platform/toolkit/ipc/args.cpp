/*
 * Converts call arguments from JSON into C++ values and builds their error texts. find_arg locates
 * a key in the call's object payload, each ArgReader specialisation checks the JSON type before
 * converting, and read_arg in the header wraps a reader's reason with invalid_args_text. Byte
 * arrays from the parser arrive as binary values with the byte-array subtype, so the readers and
 * describe_json treat them as arrays.
 */
#include "toolkit/ipc/args.h"

#include <algorithm>
#include <limits>

#include "toolkit/ipc/json_parse.h"

namespace toolkit::ipc {
namespace {

using Json = nlohmann::json;

// Gives, for example, "invalid type: string, expected a boolean".
std::unexpected<std::string> mismatch(std::string_view expected, const Json& found) {
  return std::unexpected("invalid type: " + describe_json(found) + ", expected " +
                         std::string(expected));
}

// An element of a byte sequence that is not a byte: a wrong type, or an integer out of range.
std::unexpected<std::string> not_a_byte(const Json& found, std::size_t index) {
  // An integer is the right type but the wrong size, so 300 at index 2 gives "invalid value:
  // integer `300`, expected an integer from 0 to 255 at index 2", while a string there gives
  // "invalid type: string, ...".
  const char* kind = found.is_number_integer() ? "invalid value: " : "invalid type: ";
  return std::unexpected(kind + describe_json(found) +
                         ", expected an integer from 0 to 255 at index " + std::to_string(index));
}

}  // namespace

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::binary:
      // A tagged byte array is described as an array because that is what the page sent; only
      // other binary values are called bytes.
      return is_byte_array(value) ? "array" : "bytes";
    case Json::value_t::discarded:
      break;
  }
  return "nothing";
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  std::string text;
  // The 40 bytes cover the fixed parts of the text, which add up to 32 characters.
  text.reserve(40 + command.size() + key.size() + reason.size());
  text.append("invalid args `").append(key).append("` for command `").append(command);
  text.append("`: ").append(reason);
  return text;
}

namespace detail {

std::expected<Json*, std::string> find_arg(Invoke& call, std::string_view command,
                                           std::string_view key, bool optional) {
  // A bytes payload has no keys, so every key read on it fails with this reason, optional keys
  // included.
  auto* object = std::get_if<Json>(&call.payload);
  if (object == nullptr) {
    std::string reason = "command ";
    reason.append(command).append(" expected a value for key ").append(key);
    reason.append(" but the IPC call used a bytes payload");
    return std::unexpected(invalid_args_text(command, key, reason));
  }
  // A JSON payload that is not an object (an array, null, a number) has no keys; a key read on it
  // is treated as missing.
  if (object->is_object()) {
    // The pointer points into the call's payload and is valid only while the call and that member
    // live.
    if (auto it = object->find(key); it != object->end()) return &*it;
  }
  if (optional) return nullptr;
  std::string reason = "command ";
  reason.append(command).append(" missing required key ").append(key);
  return std::unexpected(invalid_args_text(command, key, reason));
}

std::expected<const Json*, std::string> find_arg(const Invoke& call, std::string_view command,
                                                 std::string_view key, bool optional) {
  // Only looks: the payload is not changed.
  return find_arg(const_cast<Invoke&>(call), command, key, optional);
}

}  // namespace detail

std::expected<Json, std::string> ArgReader<Json>::read(const Json& value) {
  // Byte arrays, including nested ones, come back as arrays of integers, so a caller never sees
  // the binary form.
  return plain_json(value);
}

std::expected<std::string, std::string> ArgReader<std::string>::read(const Json& value) {
  if (!value.is_string()) return mismatch("a string", value);
  return value.get_ref<const std::string&>();
}

std::expected<bool, std::string> ArgReader<bool>::read(const Json& value) {
  if (!value.is_boolean()) return mismatch("a boolean", value);
  return value.get<bool>();
}

std::expected<std::int64_t, std::string> ArgReader<std::int64_t>::read(const Json& value) {
  // A JSON integer may be stored signed or unsigned; an unsigned one is accepted only up to the
  // int64 maximum, so 9223372036854775808 is a mismatch, as is any floating point value, 1.0
  // included.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  return mismatch("a 64-bit signed integer", value);
}

std::expected<std::uint64_t, std::string> ArgReader<std::uint64_t>::read(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A signed store is accepted only when non-negative, so -1 is a mismatch.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return mismatch("a 64-bit unsigned integer", value);
}

std::expected<double, std::string> ArgReader<double>::read(const Json& value) {
  // Any integer converts too; beyond 2^53 it may lose precision.
  if (!value.is_number()) return mismatch("a number", value);
  return value.get<double>();
}

std::expected<std::vector<std::uint8_t>, std::string> ArgReader<std::vector<std::uint8_t>>::read(
    const Json& value) {
  if (is_byte_array(value)) return value.get_binary();  // checked while it was read
  if (!value.is_array()) return mismatch("an array of integers from 0 to 255", value);
  const auto& elements = value.get_ref<const Json::array_t&>();
  std::vector<std::uint8_t> bytes;
  // The cap only limits the first reservation; push_back grows past it for longer arrays.
  bytes.reserve(std::min(elements.size(), kMaxBytesReservation));
  for (std::size_t index = 0; index < elements.size(); ++index) {
    const Json& element = elements[index];
    // Parsed text keeps non-negative integers unsigned; values made in code may be signed.
    // Fractions (1.5, and 1.0 too), strings, null and nested values fail.
    std::uint64_t byte;
    if (element.is_number_unsigned()) {
      byte = element.get_ref<const Json::number_unsigned_t&>();
    } else if (element.is_number_integer() &&
               element.get_ref<const Json::number_integer_t&>() >= 0) {
      byte = static_cast<std::uint64_t>(element.get_ref<const Json::number_integer_t&>());
    } else {
      return not_a_byte(element, index);
    }
    // Both unsigned and signed stores reach this check, so 256 fails here as an invalid value.
    if (byte > 255) return not_a_byte(element, index);
    bytes.push_back(static_cast<std::uint8_t>(byte));
  }
  return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> ArgReader<std::vector<std::uint8_t>>::take(
    Json& value) {
  // The payload's binary value is left moved-from; any other shape goes through read and copies,
  // leaving the payload as it was.
  if (is_byte_array(value)) return std::move(value.get_binary());
  return read(value);
}

}  // namespace toolkit::ipc
