// Argument readers: a command reads each argument by key from the call's JSON object payload.
//
// A failure is one text:
//   "invalid args `KEY` for command `COMMAND`: REASON"
// with REASON one of
//   "command COMMAND missing required key KEY"
//   "command COMMAND expected a value for key KEY but the IPC call used a bytes payload"
//   the reader's description of a value of the wrong type.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/ipc/invoke.h"

namespace toolkit::ipc {

// The largest reservation a byte-sequence reader makes before it has read the elements.
inline constexpr std::size_t kMaxBytesReservation = 1'048'576;

// Converts one JSON value to T; the error is the description of the mismatch. Defined for
// std::string, bool, std::int64_t, std::uint64_t, double, std::vector<std::uint8_t> (an array of
// integers from 0 to 255), nlohmann::json (any value) and std::optional<U> of those (null or a
// missing key give nothing).
template <class T>
struct ArgReader;

template <>
struct ArgReader<std::string> {
  static std::expected<std::string, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgReader<bool> {
  static std::expected<bool, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgReader<std::int64_t> {
  static std::expected<std::int64_t, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgReader<std::uint64_t> {
  static std::expected<std::uint64_t, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgReader<double> {
  static std::expected<double, std::string> read(const nlohmann::json& value);
};
// Also reads a byte array of parsed arguments (json_parse.h); take() moves its bytes out.
template <>
struct ArgReader<std::vector<std::uint8_t>> {
  static std::expected<std::vector<std::uint8_t>, std::string> read(const nlohmann::json& value);
  static std::expected<std::vector<std::uint8_t>, std::string> take(nlohmann::json& value);
};
// Byte arrays of parsed arguments come out as arrays of integers.
template <>
struct ArgReader<nlohmann::json> {
  static std::expected<nlohmann::json, std::string> read(const nlohmann::json& value);
};
template <class U>
struct ArgReader<std::optional<U>> {
  static std::expected<std::optional<U>, std::string> read(const nlohmann::json& value) {
    if (value.is_null()) return std::optional<U>();
    auto inner = ArgReader<U>::read(value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<U>(std::move(*inner));
  }
};

// Describes a JSON value in a mismatch text: "integer `5`", "string", "null", "array", ...
std::string describe_json(const nlohmann::json& value);

// The full error text for key `key` of command `command` and the given reason.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

namespace detail {
// The value under `key`, or the error text for a missing key or a bytes payload; null for a
// missing optional key.
std::expected<const nlohmann::json*, std::string> find_arg(const Invoke& call,
                                                           std::string_view command,
                                                           std::string_view key, bool optional);
std::expected<nlohmann::json*, std::string> find_arg(Invoke& call, std::string_view command,
                                                     std::string_view key, bool optional);
template <class T>
inline constexpr bool is_optional = false;
template <class U>
inline constexpr bool is_optional<std::optional<U>> = true;
}  // namespace detail

// Reads argument `key` of `call` as T. `command` names the command in error texts (the name the
// dispatcher matched; for plugin commands, the command's own name).
template <class T>
std::expected<T, std::string> read_arg(const Invoke& call, std::string_view command,
                                       std::string_view key) {
  auto found = detail::find_arg(call, command, key, detail::is_optional<T>);
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found == nullptr) return T{};  // an optional argument that is missing
  auto value = ArgReader<T>::read(**found);
  if (!value) return std::unexpected(invalid_args_text(command, key, value.error()));
  return value;
}

template <class T>
std::expected<T, std::string> read_arg(const Invoke& call, std::string_view key) {
  return read_arg<T>(call, call.command, key);
}

// Like read_arg, but moves a byte array's bytes out of the payload instead of copying them: the
// value under `key` is left empty. For the last reading of a large byte argument.
inline std::expected<std::vector<std::uint8_t>, std::string> take_bytes_arg(
    Invoke& call, std::string_view command, std::string_view key) {
  auto found = detail::find_arg(call, command, key, false);
  if (!found) return std::unexpected(std::move(found.error()));
  auto value = ArgReader<std::vector<std::uint8_t>>::take(**found);
  if (!value) return std::unexpected(invalid_args_text(command, key, value.error()));
  return value;
}

}  // namespace toolkit::ipc
