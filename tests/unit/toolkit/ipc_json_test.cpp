#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "toolkit/ipc/json_parse.h"

namespace {

using nlohmann::json;
using toolkit::ipc::is_byte_array;
using toolkit::ipc::parse_json;
using toolkit::ipc::plain_json;

// The element types of two values, all the way down (== takes 1u and 1 as equal).
void expect_same_types(const json& ours, const json& theirs, const std::string& text) {
  ASSERT_EQ(ours.type(), theirs.type()) << text;
  if (theirs.is_array()) {
    for (std::size_t i = 0; i < theirs.size(); ++i) expect_same_types(ours[i], theirs[i], text);
  } else if (theirs.is_object()) {
    for (const auto& [key, member] : theirs.items()) {
      expect_same_types(ours.at(key), member, text);
    }
  }
}

// Reading with byte arrays on changes nothing but the form of byte arrays: the same texts are
// taken with the same values and refused with the same errors.
void expect_byte_arrays_agree(const std::string& text) {
  const auto plain = parse_json(text);
  const auto with_bytes = parse_json(text, {.byte_arrays = true});
  ASSERT_EQ(with_bytes.has_value(), plain.has_value()) << text;
  if (!plain) {
    EXPECT_EQ(with_bytes.error().reason, plain.error().reason) << text;
    EXPECT_EQ(with_bytes.error().offset, plain.error().offset) << text;
    return;
  }
  const json back = plain_json(*with_bytes);
  EXPECT_EQ(back, *plain) << text;
  expect_same_types(back, *plain, text);
}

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
    expect_byte_arrays_agree(text);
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
    expect_byte_arrays_agree(text);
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
    expect_byte_arrays_agree(text);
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

// With byte arrays on, which arrays become bytes: only those whose every element is a plain
// integer from 0 to 255, at any depth; the rest stay JSON arrays.
TEST(ParseJson, ByteArraysAreReadStraightIntoBytes) {
  struct Case {
    const char* text;
    const char* path;  // JSON pointer to the array
    bool bytes;
  };
  const Case cases[] = {
      {"[0,255]", "", true},
      {"[7]", "", true},
      {"[ 1 , 2 ,3 ]", "", true},
      {"[1\n,\t2]", "", true},
      {"[00]", "", false},  // refused anyway, see below
      {"[]", "", false},
      {"[256]", "", false},
      {"[1,256]", "", false},
      {"[255,1000,2]", "", false},
      {"[-0]", "", false},
      {"[1.0]", "", false},
      {"[1e2]", "", false},
      {"[1,null]", "", false},
      {"[1,[2]]", "", false},
      {"[1,[2]]", "/1", true},
      {R"({"printerName":"A","data":[27,64,10]})", "/data", true},
      {R"({"a":{"b":[[1,2],[3,"x"]]}})", "/a/b/0", true},
      {R"({"a":{"b":[[1,2],[3,"x"]]}})", "/a/b/1", false},
  };
  for (const auto& [text, path, bytes] : cases) {
    auto parsed = parse_json(text, {.byte_arrays = true});
    if (!parsed) {
      EXPECT_FALSE(bytes) << text;
      EXPECT_FALSE(parse_json(text).has_value()) << text;
      continue;
    }
    const json& value = parsed->at(json::json_pointer(path));
    EXPECT_EQ(is_byte_array(value), bytes) << text << " at " << path;
    EXPECT_EQ(plain_json(value), json::parse(text).at(json::json_pointer(path)))
        << text << " at " << path;
    expect_byte_arrays_agree(text);
  }
}

// Hostile texts around the byte reader: a long byte run that ends in every way a text can go
// wrong or turn into something else, at every length near the reader's 4-byte loads.
TEST(ParseJson, ByteArraysAgreeOnRunsThatEndBadly) {
  const std::string endings[] = {
      "]",      ",]",    "",      ",",     " ",       "1",      ",256]",
      ",1.5]",  ",-1]",  ",01]",  ",1e1]", ",\"x\"]", ",[1]]",  "]]",
      "],1]",   ", 7 ]", ",7 ,]", ",25",   ",255",    ",2555]", std::string("\0]", 2),
      ",\xFF]", "}",     ":1]"};
  int arrays = 0;
  for (int length = 0; length < 12; ++length) {
    std::string run = "[";
    for (int i = 0; i < length; ++i) run += (i ? "," : "") + std::to_string((i * 97) % 256);
    for (const auto& ending : endings) {
      std::string text = run + ending;
      expect_byte_arrays_agree(text);
      expect_byte_arrays_agree("{\"data\":" + text + "}");
      if (auto parsed = parse_json(text, {.byte_arrays = true}); parsed && is_byte_array(*parsed)) {
        ++arrays;
      }
    }
  }
  EXPECT_GT(arrays, 10);  // the table reaches byte arrays that are taken whole
}

// A random mix of JSON values with byte-like arrays inside, and the same texts cut short or with
// one byte changed: the two modes agree on every one.
TEST(ParseJson, ByteArraysAgreeOnRandomAndMutatedTexts) {
  std::uint32_t state = 99;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    switch (next() % (depth > 3 ? 4 : 7)) {
      case 0:
        return std::to_string(next() % 300);
      case 1:
        return "\"s\"";
      case 2:
        return next() % 2 ? "null" : "-3";
      case 3:
        return "1.5";
      case 4: {
        std::string array = "[";
        const auto n = next() % 6;
        for (std::uint32_t i = 0; i < n; ++i) {
          array += (i ? "," : "") + (next() % 4 ? std::to_string(next() % 260) : value(depth + 1));
        }
        return array + "]";
      }
      default: {
        std::string object = "{";
        const auto n = next() % 4;
        for (std::uint32_t i = 0; i < n; ++i) {
          object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + value(depth + 1);
        }
        return object + "}";
      }
    }
  };
  const char mutations[] = {',', ']', '[', ' ', '0', '9', '-', '.', '"', '}', 'e', '\0'};
  int accepted = 0;
  for (int round = 0; round < 5000; ++round) {
    const std::string text = value(0);
    expect_byte_arrays_agree(text);
    accepted += parse_json(text).has_value();
    std::string mutated = text;
    mutated[next() % mutated.size()] = mutations[next() % sizeof mutations];
    expect_byte_arrays_agree(mutated);
    expect_byte_arrays_agree(text.substr(0, next() % (text.size() + 1)));
  }
  EXPECT_EQ(accepted, 5000);
}

// Bytes are moved, not copied, and reading a megabyte of them reserves no more than half the
// text of its array.
TEST(ParseJson, AMebibyteOfBytesIsOneVector) {
  std::string text = "[";
  for (int i = 0; i < (1 << 20); ++i) text += (i ? "," : "") + std::to_string((i * 31) % 256);
  text += "]";
  auto parsed = parse_json(text, {.byte_arrays = true});
  ASSERT_TRUE(parsed.has_value());
  ASSERT_TRUE(is_byte_array(*parsed));
  const auto& bytes = parsed->get_binary();
  ASSERT_EQ(bytes.size(), 1u << 20);
  for (std::size_t i = 0; i < bytes.size(); i += 4099) EXPECT_EQ(bytes[i], (i * 31) % 256);
  EXPECT_LE(bytes.capacity(), text.size() / 2 + 1);
}

}  // namespace
