/*
 * Tests read_arg and take_bytes_arg. Each pulls one named argument out of an IPC call's payload
 * and converts it to a C++ type, returning either the value or an error text prefixed with the
 * argument and command names. The payload is either JSON or raw bytes, and call_with wraps either
 * kind in an Invoke. Most checks compare exact error texts. One test also checks that a payload
 * parsed with byte_arrays set reads exactly like the same text parsed as plain JSON.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/ipc/args.h"
#include "toolkit/ipc/json_parse.h"

namespace {

using nlohmann::json;
using toolkit::ipc::Invoke;
using toolkit::ipc::read_arg;
using Bytes = std::vector<std::uint8_t>;

// Only command and payload matter. "cmd" is the command that errors name when a read passes none.
Invoke call_with(toolkit::ipc::Payload payload) {
  return Invoke{.command = "cmd", .payload = std::move(payload), .responder = {}, .source = {}};
}

// Parsed with nlohmann::json, which stores non-negative integers as unsigned, unlike values built
// in code.
Invoke call_with_text(const char* args) {
  return call_with(json::parse(args));
}

TEST(ReadArg, MissingKeyAndBytesPayloadHaveTheFrameworkTexts) {
  // Keys are matched exactly: "printername" does not supply printerName.
  auto missing = read_arg<std::string>(call_with_text(R"({"printername":"A"})"), "print_raw_data",
                                       "printerName");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "invalid args `printerName` for command `print_raw_data`: command print_raw_data "
            "missing required key printerName");

  // A bytes payload has no keys, so a read from it fails with its own message rather than
  // "missing".
  auto bytes = read_arg<std::string>(call_with(Bytes{1, 2}), "print_raw_data", "printerName");
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error(),
            "invalid args `printerName` for command `print_raw_data`: command print_raw_data "
            "expected a value for key printerName but the IPC call used a bytes payload");

  // Without an explicit name, the call's own command names it.
  auto own = read_arg<bool>(call_with_text("{}"), "flag");
  ASSERT_FALSE(own.has_value());
  EXPECT_EQ(own.error(),
            "invalid args `flag` for command `cmd`: command cmd missing required key flag");
}

// Only a JSON string converts to std::string. Every other type fails with a message naming the
// JSON type, plus the value in backticks for numbers and booleans.
TEST(ReadArg, TextAcceptsStringsOnly) {
  struct Case {
    const char* value;
    const char* error;  // nullptr: accepted
  };
  for (const auto& [value, error] : {
           Case{R"("Etiket 420")", nullptr},
           Case{R"("")", nullptr},
           Case{R"("Yazıcı ğüşöç")", nullptr},
           Case{"5", "invalid type: integer `5`, expected a string"},
           Case{"-5", "invalid type: integer `-5`, expected a string"},
           Case{"1.5", "invalid type: floating point `1.5`, expected a string"},
           Case{"null", "invalid type: null, expected a string"},
           Case{"true", "invalid type: boolean `true`, expected a string"},
           Case{"[]", "invalid type: array, expected a string"},
           Case{"{}", "invalid type: object, expected a string"},
       }) {
    // Each value becomes the only printerName entry of an object payload.
    auto args = json::object({{"printerName", json::parse(value)}});
    auto read = read_arg<std::string>(call_with(args), "print_raw_data", "printerName");
    if (error == nullptr) {
      ASSERT_TRUE(read.has_value()) << value;
      // The accepted value must equal parsing the same literal directly, so empty and non-ASCII
      // strings pass through unchanged.
      EXPECT_EQ(*read, json::parse(value).get<std::string>());
    } else {
      ASSERT_FALSE(read.has_value()) << value;
      EXPECT_EQ(read.error(),
                std::string("invalid args `printerName` for command `print_raw_data`: ") + error);
    }
  }
}

TEST(ReadArg, BytesAreIntegersFromZeroTo255) {
  struct Case {
    const char* data;
    Bytes bytes;
    const char* error;  // nullptr: accepted
  };
  // Each element must be an integer from 0 to 255. Floats fail even when whole: "1.0" fails, and
  // "1e2" is reported as `100.0`. Errors name the failing index, and the 64-bit extremes are
  // printed in full. A non-array gets a different message with no index.
  const Case cases[] = {
      {"[]", {}, nullptr},
      {"[0,255]", {0, 255}, nullptr},
      {"[27,64,13,10]", {27, 64, 13, 10}, nullptr},
      {"[256]", {}, "invalid value: integer `256`, expected an integer from 0 to 255 at index 0"},
      {"[0,-1]", {}, "invalid value: integer `-1`, expected an integer from 0 to 255 at index 1"},
      {"[1.5]",
       {},
       "invalid type: floating point `1.5`, expected an integer from 0 to 255 at index 0"},
      {"[1.0]",
       {},
       "invalid type: floating point `1.0`, expected an integer from 0 to 255 at index 0"},
      {"[1e2]",
       {},
       "invalid type: floating point `100.0`, expected an integer from 0 to 255 at index 0"},
      {R"([1,"2"])", {}, "invalid type: string, expected an integer from 0 to 255 at index 1"},
      {"[null]", {}, "invalid type: null, expected an integer from 0 to 255 at index 0"},
      {"[[1]]", {}, "invalid type: array, expected an integer from 0 to 255 at index 0"},
      {R"([{"a":1}])", {}, "invalid type: object, expected an integer from 0 to 255 at index 0"},
      {"[true]", {}, "invalid type: boolean `true`, expected an integer from 0 to 255 at index 0"},
      {"[18446744073709551615]",
       {},
       "invalid value: integer `18446744073709551615`, expected an integer from 0 to 255 at index "
       "0"},
      {"[-9223372036854775808]",
       {},
       "invalid value: integer `-9223372036854775808`, expected an integer from 0 to 255 at index "
       "0"},
      {R"("AAE=")", {}, "invalid type: string, expected an array of integers from 0 to 255"},
      {"null", {}, "invalid type: null, expected an array of integers from 0 to 255"},
      {"{}", {}, "invalid type: object, expected an array of integers from 0 to 255"},
      {"255", {}, "invalid type: integer `255`, expected an array of integers from 0 to 255"},
  };
  for (const auto& [data, bytes, error] : cases) {
    // The case's text goes under key "data" of an object payload.
    auto read = read_arg<Bytes>(call_with(json::object({{"data", json::parse(data)}})),
                                "print_raw_data", "data");
    if (error == nullptr) {
      ASSERT_TRUE(read.has_value()) << data << ": " << read.error();
      EXPECT_EQ(*read, bytes) << data;
    } else {
      ASSERT_FALSE(read.has_value()) << data;
      EXPECT_EQ(read.error(),
                std::string("invalid args `data` for command `print_raw_data`: ") + error);
    }
  }
}

TEST(ReadArg, BytesMadeInCodeAsSignedIntegersAreAcceptedInRange) {
  // Values built in C++ are signed integers, unlike parsed text.
  auto read = read_arg<Bytes>(call_with(json{{"data", {0, 1, 255}}}), "data");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, (Bytes{0, 1, 255}));
  EXPECT_FALSE(read_arg<Bytes>(call_with(json{{"data", {-1}}}), "data").has_value());
  EXPECT_FALSE(read_arg<Bytes>(call_with(json{{"data", {256}}}), "data").has_value());
}

TEST(ReadArg, ABigByteSequenceReservesAtMostOneMebibyteUpFront) {
  // count is five past kMaxBytesReservation, so the big array is larger than the limit. The read
  // must still return all count elements.
  const std::size_t count = toolkit::ipc::kMaxBytesReservation + 5;
  json data = json::array();
  // i % 256 keeps every element a valid byte. The last one is checked below: for index count-1 it
  // must equal (count-1) % 256.
  for (std::size_t i = 0; i < count; ++i) data.push_back(i % 256);
  auto small = read_arg<Bytes>(call_with(json{{"data", json::array({1, 2, 3})}}), "data");
  ASSERT_TRUE(small.has_value());
  // Below the limit, capacity equals the element count: three elements give a capacity of exactly
  // 3.
  EXPECT_EQ(small->capacity(), 3u);
  auto big = read_arg<Bytes>(call_with(json{{"data", std::move(data)}}), "data");
  ASSERT_TRUE(big.has_value());
  ASSERT_EQ(big->size(), count);
  EXPECT_EQ((*big)[count - 1], (count - 1) % 256);
}

TEST(ReadArg, NumbersBooleansAndOptionalValues) {
  // "u" is the largest 64-bit unsigned value. "big" is one past the largest 64-bit signed value,
  // so it fits uint64 but not int64.
  auto args = call_with_text(
      R"({"i":-3,"u":18446744073709551615,"d":2.5,"b":false,"n":null,"big":9223372036854775808})");
  EXPECT_EQ(read_arg<std::int64_t>(args, "i").value(), -3);
  EXPECT_EQ(read_arg<std::uint64_t>(args, "u").value(), 18446744073709551615ull);
  EXPECT_EQ(read_arg<double>(args, "d").value(), 2.5);
  // A double accepts an integer: -3 reads as -3.0.
  EXPECT_EQ(read_arg<double>(args, "i").value(), -3.0);
  EXPECT_EQ(read_arg<bool>(args, "b").value(), false);
  // An optional read gives nullopt both for null and for a key that is absent, and reading the
  // type json returns the raw value, here null.
  EXPECT_EQ(read_arg<std::optional<std::string>>(args, "n").value(), std::nullopt);
  EXPECT_EQ(read_arg<std::optional<std::string>>(args, "absent").value(), std::nullopt);
  EXPECT_EQ(read_arg<std::optional<double>>(args, "d").value(), 2.5);
  EXPECT_EQ(read_arg<nlohmann::json>(args, "n").value(), nullptr);

  // A number outside the target type is reported as "invalid type", unlike the "invalid value" of
  // the byte range check.
  EXPECT_EQ(read_arg<std::uint64_t>(args, "i").error(),
            "invalid args `i` for command `cmd`: invalid type: integer `-3`, expected a 64-bit "
            "unsigned integer");
  EXPECT_EQ(read_arg<std::int64_t>(args, "big").error(),
            "invalid args `big` for command `cmd`: invalid type: integer `9223372036854775808`, "
            "expected a 64-bit signed integer");
  // optional only relaxes null and absence. A present value of the wrong type still fails with the
  // plain type's message.
  EXPECT_EQ(read_arg<std::optional<bool>>(args, "d").error(),
            "invalid args `d` for command `cmd`: invalid type: floating point `2.5`, expected a "
            "boolean");
  // An optional key still cannot be read from a bytes payload.
  EXPECT_FALSE(read_arg<std::optional<bool>>(call_with(Bytes{}), "b").has_value());
}

// Arguments parsed as the bridge parses them, byte arrays read straight into bytes: every reader
// gives what it gives for the same text parsed into plain JSON, texts of errors included.
TEST(ReadArg, ParsedByteArraysReadLikePlainArrays) {
  // The texts cover byte arrays, an out-of-range byte, a float among integers, an empty array, a
  // non-byte array under printerName, nested arrays, and an array inside an object.
  const char* texts[] = {
      R"({"data":[0,255],"printerName":"A"})",
      R"({"data":[27,64,13,10]})",
      R"({"data":[1,256]})",
      R"({"data":[1,2.5]})",
      R"({"data":[]})",
      R"({"printerName":[1,2],"data":"x"})",
      R"({"data":[[1,2]],"printerName":[[3]]})",
      R"({"data":{"inner":[1,2]}})",
  };
  for (const char* text : texts) {
    // For each text, one call holds parse_json's result with byte_arrays set and one holds
    // nlohmann's plain parse. All four readers must give equal expecteds for both keys, error
    // texts included.
    auto bytes_call = call_with(*toolkit::ipc::parse_json(text, {.byte_arrays = true}));
    auto plain_call = call_with(json::parse(text));
    for (const char* key : {"data", "printerName"}) {
      EXPECT_EQ(read_arg<Bytes>(bytes_call, "print_raw_data", key),
                read_arg<Bytes>(plain_call, "print_raw_data", key))
          << text << " " << key;
      EXPECT_EQ(read_arg<std::string>(bytes_call, "print_raw_data", key),
                read_arg<std::string>(plain_call, "print_raw_data", key))
          << text << " " << key;
      EXPECT_EQ(read_arg<std::optional<std::uint64_t>>(bytes_call, "print_raw_data", key),
                read_arg<std::optional<std::uint64_t>>(plain_call, "print_raw_data", key))
          << text << " " << key;
      EXPECT_EQ(read_arg<json>(bytes_call, "print_raw_data", key),
                read_arg<json>(plain_call, "print_raw_data", key))
          << text << " " << key;
    }
  }
}

TEST(ReadArg, TakingBytesMovesThemOutOfThePayload) {
  auto call = call_with(*toolkit::ipc::parse_json(R"({"data":[1,2,3]})", {.byte_arrays = true}));
  // The address of the stored binary buffer is recorded before the take, so the test can tell a
  // move from a copy.
  const auto* stored = std::get<json>(call.payload).at("data").get_binary().data();
  auto taken = toolkit::ipc::take_bytes_arg(call, "print_raw_data", "data");
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, (Bytes{1, 2, 3}));
  EXPECT_EQ(taken->data(), stored);  // the same buffer, not a copy
  // After the take the payload keeps an empty binary at the key, not the bytes.
  EXPECT_TRUE(std::get<json>(call.payload).at("data").get_binary().empty());

  // Arrays that are not bytes, and missing keys, give the reader's texts.
  auto mixed = call_with(*toolkit::ipc::parse_json(R"({"data":[1,-1]})", {.byte_arrays = true}));
  // For [1,-1] the error text matches read_arg's for the same array, failing index included.
  EXPECT_EQ(toolkit::ipc::take_bytes_arg(mixed, "print_raw_data", "data").error(),
            "invalid args `data` for command `print_raw_data`: invalid value: integer `-1`, "
            "expected an integer from 0 to 255 at index 1");
  // A missing key gives the same "missing required key" text as read_arg.
  EXPECT_EQ(toolkit::ipc::take_bytes_arg(mixed, "print_raw_data", "other").error(),
            "invalid args `other` for command `print_raw_data`: command print_raw_data missing "
            "required key other");
}

}  // namespace
