/*
 * Checks the IPC message codec. Base64 is tested in both directions. decode_message turns posted
 * JSON text into a url, command, payload and headers, or into a reason string, and its parser has
 * a depth limit. read_message_head takes the url and command from a prefix without parsing the
 * rest, and encode_reply writes the answer. A payload is either JSON args, whose byte arrays are
 * held as binary, or base64 bytes. The head test cross-checks read_message_head against
 * decode_message wherever both succeed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/ipc/base64.h"
#include "toolkit/ipc/json_parse.h"
#include "toolkit/ipc/message.h"

namespace {

using toolkit::ipc::decode_base64;
using toolkit::ipc::decode_message;
using Bytes = std::vector<std::uint8_t>;

// Only canonical padded text decodes. For example, "AAE=" gives the sextets 0, 0, 4, which is bits
// 000000 000000 000100. The first 16 bits are bytes 0 and 1, and the two bits left over are zero.
// Likewise "/w==" is 111111 110000, which gives byte 255 with four zero bits left over.
TEST(Base64, DecodesCanonicalPaddedText) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  for (const auto& [text, bytes] :
       {Case{"", {}}, Case{"AA==", {0}}, Case{"AAE=", {0, 1}}, Case{"AAEC", {0, 1, 2}},
        Case{"/w==", {255}}, Case{"G0AbaQ0K", {0x1B, 0x40, 0x1B, 0x69, 0x0D, 0x0A}},
        Case{"+/+/", {0xFB, 0xFF, 0xBF}}}) {
    auto decoded = decode_base64(text);
    ASSERT_TRUE(decoded.has_value()) << text;
    EXPECT_EQ(*decoded, bytes) << text;
  }
}

// Round-trips every length from 0 to 299, so all three remainders mod 3 (no, one or two padding
// characters) occur many times. The bytes follow n*37+11 truncated to 8 bits, so the values wrap
// and vary.
TEST(Base64, EncodesWhatItDecodes) {
  Bytes bytes;
  for (int n = 0; n < 300; ++n) {
    EXPECT_EQ(decode_base64(toolkit::ipc::encode_base64(bytes)), bytes) << n;
    // The push comes after the check, so the first round-trip is of the empty vector.
    bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
  EXPECT_EQ(toolkit::ipc::encode_base64(Bytes{0x1B, 0x40, 0x1B, 0x69, 0x0D, 0x0A}), "G0AbaQ0K");
  EXPECT_EQ(toolkit::ipc::encode_base64(Bytes{255}), "/w==");
}

// Refused inputs include lengths that are not a multiple of four, misplaced or excess padding,
// text after padding, whitespace, the '-' and '_' alphabet, non-ASCII bytes and non-canonical
// tails. For example, in "AB==" the sextet 000001 leaves nonzero bits after the first byte, and
// "AAF=" does the same after two.
TEST(Base64, RefusesAnythingElse) {
  for (const char* text : {"A", "AA", "AAA", "AA=", "====", "A===", "AA=A", "=AAA", "AB==", "AAF=",
                           "AA==AAAA", "AA AA", "AA-_", "AAE\n", "Zm9v\xC3\xA9===", "AAEC!"}) {
    EXPECT_FALSE(decode_base64(text).has_value()) << text;
  }
}

// The envelope's url, cmd and headers are lifted out. The numeric array under data is kept as a
// binary value, and plain_json turns it back into an ordinary array so the whole object can be
// compared with parsed JSON.
TEST(BridgeMessage, DecodesACallWithJsonArguments) {
  auto message = decode_message(
      R"({"url":"https://vostane.example/giris","call":{"id":7,"cmd":"print_raw_data",)"
      R"("args":{"printerName":"Etiket","data":[0,255]},"headers":{"x-trace":"1"}}})");
  ASSERT_TRUE(message.has_value()) << message.error();
  EXPECT_EQ(message->url, "https://vostane.example/giris");
  EXPECT_EQ(message->command, "print_raw_data");
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(message->payload));
  const auto& args = std::get<nlohmann::json>(message->payload);
  EXPECT_EQ(toolkit::ipc::plain_json(args),
            nlohmann::json::parse(R"({"printerName":"Etiket","data":[0,255]})"));
  // `data` was read straight into bytes.
  ASSERT_TRUE(toolkit::ipc::is_byte_array(args.at("data")));
  // get_binary returns the binary container, which is compared here as its underlying byte vector.
  EXPECT_EQ(static_cast<const Bytes&>(args.at("data").get_binary()), (Bytes{0, 255}));
  EXPECT_EQ(message->headers, (std::map<std::string, std::string>{{"x-trace", "1"}}));
}

// With bytes instead of args, the payload is the decoded base64 vector, and missing headers decode
// as an empty map.
TEST(BridgeMessage, DecodesACallWithRawBytes) {
  auto message = decode_message(
      R"({"url":"app://localhost/index.html","call":{"id":1,"cmd":"x","bytes":"AP8b"}})");
  ASSERT_TRUE(message.has_value()) << message.error();
  ASSERT_TRUE(std::holds_alternative<Bytes>(message->payload));
  EXPECT_EQ(std::get<Bytes>(message->payload), (Bytes{0x00, 0xFF, 0x1B}));
  EXPECT_TRUE(message->headers.empty());
}

// Every failure is one fixed prefix plus a reason, and parse errors give a 0-based byte offset. In
// the trailing case the object is 40 bytes, so offset 40 is the space and 't' at 41 is reported.
// The duplicate url begins at 11, right after the first member and its comma. An empty bytes
// string still counts as given.
TEST(BridgeMessage, RefusesMalformedMessagesWithAReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "not JSON (unexpected end of text at byte 0)"},
      {"{", "not JSON (expected a key at byte 1)"},
      {R"({"url":"u","call":{"cmd":"c","args":{}}} trailing)",
       "not JSON (unexpected text after the value at byte 41)"},
      {R"({"url":"u","url":"v","call":{"cmd":"c","args":{}}})",
       "not JSON (duplicate key at byte 11)"},
      {"[]", "not an object"},
      {R"({"call":{"cmd":"c","args":{}}})", "`url` must be a string"},
      {R"({"url":5,"call":{"cmd":"c","args":{}}})", "`url` must be a string"},
      {R"({"url":"u"})", "`call` must be an object"},
      {R"({"url":"u","call":"c"})", "`call` must be an object"},
      {R"({"url":"u","call":{"args":{}}})", "`cmd` must be a non-empty string"},
      {R"({"url":"u","call":{"cmd":"","args":{}}})", "`cmd` must be a non-empty string"},
      {R"({"url":"u","call":{"cmd":["c"],"args":{}}})", "`cmd` must be a non-empty string"},
      {R"({"url":"u","call":{"cmd":"c"}})", "exactly one of `args` and `bytes` must be given"},
      {R"({"url":"u","call":{"cmd":"c","args":{},"bytes":""}})",
       "exactly one of `args` and `bytes` must be given"},
      {R"({"url":"u","call":{"cmd":"c","args":[1]}})", "`args` must be an object"},
      {R"({"url":"u","call":{"cmd":"c","args":null}})", "`args` must be an object"},
      {R"({"url":"u","call":{"cmd":"c","bytes":[1,2]}})", "`bytes` must be a base64 string"},
      {R"({"url":"u","call":{"cmd":"c","bytes":"AB=="}})", "`bytes` must be a base64 string"},
      {R"({"url":"u","call":{"cmd":"c","args":{},"headers":[]}})",
       "`headers` must be an object of strings"},
      {R"({"url":"u","call":{"cmd":"c","args":{},"headers":{"a":1}}})",
       "`headers` must be an object of strings"},
  };
  for (const auto& [text, reason] : cases) {
    auto message = decode_message(text);
    ASSERT_FALSE(message.has_value()) << text;
    EXPECT_EQ(message.error(), std::string("invalid IPC message: ") + reason) << text;
  }
}

// The limit is on total nesting. The outer object, call and args make three levels, so nested(d)
// adds d-3 arrays inside args and reaches depth d exactly. d must be at least 3 for the
// subtraction. kMaxJsonDepth passes, one more is refused with the depth reason, and 100000 is
// refused too.
TEST(BridgeMessage, NestingIsBounded) {
  auto nested = [](std::size_t depth) {
    // The message itself takes three levels.
    return R"({"url":"u","call":{"cmd":"c","args":{"a":)" + std::string(depth - 3, '[') +
           std::string(depth - 3, ']') + "}}}";
  };
  EXPECT_TRUE(decode_message(nested(toolkit::ipc::kMaxJsonDepth)).has_value());
  auto deep = decode_message(nested(toolkit::ipc::kMaxJsonDepth + 1));
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(deep.error().starts_with("invalid IPC message: not JSON (nested too deeply"));
  EXPECT_FALSE(decode_message(nested(100000)).has_value());
}

// The head of a message, read without its payload: found where the bridge script puts it and
// wherever else a well-formed message may put it; the payload after it is never looked at.
TEST(BridgeMessage, TheHeadIsReadWithoutThePayload) {
  struct Case {
    std::string text;
    const char* url;  // nullptr: no head
    const char* command;
  };
  // An invalid UTF-8 byte, unbalanced brackets and an open quote, so any parse that went past the
  // head would fail.
  const std::string not_json_after = "\xFF[}{\"";  // what follows the head is never read
  const Case cases[] = {
      {R"({"url":"https://a.example/","call":{"id":1,"cmd":"print_raw_data","args":{}}})",
       "https://a.example/", "print_raw_data"},
      {R"({"url":"u","call":{"id":1,"cmd":"c","args":)" + not_json_after, "u", "c"},
      {R"({"url":"u","call":{"cmd":"c","bytes":)" + not_json_after, "u", "c"},
      {R"( { "url" : "a\"b\u0041" , "call" : { "id" : 1 , "cmd" : "x\ty" )", "a\"bA", "x\ty"},
      // Members before the ones looked for are stepped over.
      {R"({"call":{"args":{"a":["]}",{"}":1}]},"c\u006dd":"c"},"url":"u"})", "u", "c"},
      {R"({"x":"\\","url":"u","call":{"id":"\"cmd\":\"evil\"","cmd":"c"}})", "u", "c"},
      // No head: decode_message() has the say.
      {R"({"url":"u","call":{"cmd":""}})", nullptr, nullptr},
      {R"({"url":5,"call":{"cmd":"c"}})", nullptr, nullptr},
      {R"({"url":"u","call":{"cmd":["c"]}})", nullptr, nullptr},
      {R"({"url":"u","call":{"args":{}}})", nullptr, nullptr},
      {R"({"url":"u"})", nullptr, nullptr},
      {R"({"url":"u","call":"{\"cmd\":\"c\"}"})", nullptr, nullptr},
      {R"({"url":"u\x","call":{"cmd":"c"}})", nullptr, nullptr},
      {R"({"url":"u","call":{"cmd":"c)", nullptr, nullptr},
      {R"({"url")", nullptr, nullptr},
      {"[]", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& [text, url, command] : cases) {
    const auto head = toolkit::ipc::read_message_head(text);
    // A head exists exactly when the expected url is non-null, and only then are its fields
    // compared.
    ASSERT_EQ(head.has_value(), url != nullptr) << text;
    if (!head) continue;
    EXPECT_EQ(head->url, url) << text;
    EXPECT_EQ(head->command, command) << text;
    // When the whole text is a message, it has the same head.
    if (auto message = decode_message(text)) {
      EXPECT_TRUE(same_head(*head, *message)) << text;
    }
  }
}

TEST(BridgeReply, EncodesOkAndValue) {
  EXPECT_EQ(toolkit::ipc::encode_reply({true, nullptr}), R"({"ok":true,"value":null})");
  EXPECT_EQ(toolkit::ipc::encode_reply({false, "Yazıcı bulunamadı"}),
            R"({"ok":false,"value":"Yazıcı bulunamadı"})");
  EXPECT_EQ(toolkit::ipc::encode_reply({true, nlohmann::json::array({"A", "B"})}),
            R"({"ok":true,"value":["A","B"]})");
  // Invalid UTF-8 in a native text is replaced rather than failing the reply.
  EXPECT_EQ(toolkit::ipc::encode_reply({false, std::string("a\xFF")}),
            "{\"ok\":false,\"value\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
