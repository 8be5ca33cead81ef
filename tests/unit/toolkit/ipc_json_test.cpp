#include <gtest/gtest.h>

#include <string>

#include "toolkit/ipc/json_parse.h"

namespace {

using nlohmann::json;
using toolkit::ipc::parse_json;

// Texts both parsers take, with the same result.
TEST(ParseJson, AgreesWithTheLibraryParserOnValidText) {
  const char* texts[] = {
      "0",
      "-0",
      "1",
      "-1",
      "255",
      "18446744073709551615",
      "-9223372036854775808",
      "18446744073709551616",
      "-9223372036854775809",
      "1.5",
      "-1.5e3",
      "1E-2",
      "0.0",
      "1e308",
      "true",
      "false",
      "null",
      R"("")",
      R"("a\"b\\c\/d\b\f\n\r\t")",
      R"("\u00e7\u011f\u0130")",
      R"("\ud83d\ude00")",
      "\"Yazıcı ğüşöç €\"",
      "\"\xF0\x9F\x98\x80\"",
      "[]",
      "{}",
      " [ ] ",
      "[0,1,2,255,256,1000]",
      "[ 1 , 2 ,3 ]",
      "[1,-2,3.5,\"x\",null,[4,5],{\"k\":6},7]",
      "[10,20,30]",
      R"({"a":{"b":[1,{"c":[]}]},"d":"e"})",
      "\t\r\n{\"x\"\n:\t1}\n",
      "[1234567890123456789,12345678901234567890]",
      "[9,99,999,9999,99999]",
      "[0, 1]",
      "[0\n,\n1]",
  };
  for (const char* text : texts) {
    auto ours = parse_json(text);
    ASSERT_TRUE(ours.has_value()) << text << ": " << ours.error().reason;
    const json theirs = json::parse(text);
    EXPECT_EQ(*ours, theirs) << text;
    EXPECT_EQ(ours->type(), theirs.type()) << text;
    if (theirs.is_array()) {
      for (std::size_t i = 0; i < theirs.size(); ++i) {
        EXPECT_EQ((*ours)[i].type(), theirs[i].type()) << text << " element " << i;
      }
    }
  }
}

// Text that is not JSON, or that we refuse on top: each with its reason and byte offset.
TEST(ParseJson, RefusesWithAReasonAndOffset) {
  struct Case {
    std::string text;
    const char* reason;
    std::size_t offset;
  };
  const Case cases[] = {
      {"", "unexpected end of text", 0},
      {"   ", "unexpected end of text", 3},
      {"[1,]", "invalid value", 3},
      {"[1 2]", "expected ',' or ']'", 3},
      {"[1,2", "unexpected end of text in an array", 4},
      {"[,1]", "invalid value", 1},
      {"[01]", "leading zero in a number", 2},
      {"[1.]", "expected a digit after '.'", 3},
      {"[1e]", "expected a digit in the exponent", 3},
      {"[+1]", "invalid value", 1},
      {"[.5]", "invalid value", 1},
      {"[1e999]", "number out of range", 1},
      {"[-1e999]", "number out of range", 1},
      {"[NaN]", "invalid value", 1},
      {"[tru]", "invalid literal", 1},
      {"nul", "invalid literal", 0},
      {"{\"a\" 1}", "expected ':'", 5},
      {"{a:1}", "expected a key", 1},
      {"{\"a\":1,}", "expected a key", 7},
      {"{\"a\":1 \"b\":2}", "expected ',' or '}'", 7},
      {"{\"a\":1,\"a\":2}", "duplicate key", 7},
      {"\"abc", "unterminated string", 4},
      {"\"a\x01\"", "control character in a string", 2},
      {"\"\\x\"", "invalid escape", 2},
      {"\"\\u12zz\"", "invalid \\u escape", 3},
      {"\"\\u12", "incomplete \\u escape", 3},
      {"\"\\udc00\"", "unpaired surrogate escape", 7},
      {"\"\\ud800\"", "unpaired surrogate escape", 7},
      {"\"\\ud800\\u0041\"", "unpaired surrogate escape", 13},
      {"\"\xC0\xAF\"", "ill-formed UTF-8", 1},
      {"\"\xE0\x80\xAF\"", "ill-formed UTF-8", 1},
      {"\"\xED\xA0\x80\"", "ill-formed UTF-8", 1},
      {"\"\xF4\x90\x80\x80\"", "ill-formed UTF-8", 1},
      {"\"\xFF\"", "ill-formed UTF-8", 1},
      {"\"\xE2\x82\"", "ill-formed UTF-8", 1},
      {"[1] x", "unexpected text after the value", 4},
      {"[1][2]", "unexpected text after the value", 3},
      {std::string("[1\0]", 4), "expected ',' or ']'", 2},
  };
  for (const auto& [text, reason, offset] : cases) {
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error().reason, reason) << text;
    EXPECT_EQ(parsed.error().offset, offset) << text;
  }
}

// Short arrays of number-like text, the shapes that the byte-array fast path reads or must hand
// back: both parsers take the same texts and give the same values.
TEST(ParseJson, AgreesWithTheLibraryParserOnRandomNumberArrays) {
  const char alphabet[] = {'0',  '1', '2', '5', '9', ',', ',',   ' ',
                           '\n', ']', '.', '-', ':', '/', '\xFA'};
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = "[";
    const auto length = next() % 12;
    for (std::uint32_t i = 0; i < length; ++i) text += alphabet[next() % sizeof alphabet];
    if (next() % 2) text += ']';
    const auto ours = parse_json(text);
    json theirs;
    bool library_ok = true;
    try {
      theirs = json::parse(text);
    } catch (const json::exception&) {
      library_ok = false;
    }
    ASSERT_EQ(ours.has_value(), library_ok) << text;
    if (!library_ok) continue;
    ++accepted;
    ASSERT_EQ(*ours, theirs) << text;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      EXPECT_EQ((*ours)[i].type(), theirs[i].type()) << text << " element " << i;
    }
  }
  EXPECT_GT(accepted, 1000);  // the table reaches the accepting shapes, not only errors
}

TEST(ParseJson, ALongByteArrayKeepsEveryValueAndType) {
  std::string text = "[";
  for (int i = 0; i < 70000; ++i) text += (i ? "," : "") + std::to_string(i % 256);
  text += ",1.5,-3,\"s\",256]";
  auto parsed = parse_json(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, json::parse(text));
  EXPECT_TRUE((*parsed)[69999].is_number_unsigned());
  EXPECT_TRUE((*parsed)[70000].is_number_float());
  EXPECT_TRUE((*parsed)[70001].is_number_integer() && !(*parsed)[70001].is_number_unsigned());
}

}  // namespace
