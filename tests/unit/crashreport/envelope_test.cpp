#include "crashreport/envelope.h"

#include <gtest/gtest.h>

#include "support/envelope_reader.h"

namespace {

using crashreport::Envelope;
using crashreport::EnvelopeItem;
using nlohmann::json;

TEST(Envelope, SerialisesWithLengthsAndReadsBack) {
  Envelope envelope;
  envelope.header = {{"event_id", "9ec79c33ec9942ab8353589fcb2e04dc"}};
  envelope.items.push_back({{{"type", "event"}}, R"({"message":"hi"})"});
  envelope.items.push_back({{{"type", "attachment"}, {"filename", "a.txt"}}, "two\nlines\n"});
  envelope.items.push_back({{{"type", "attachment"}}, ""});
  const std::string bytes = envelope.serialize();
  EXPECT_EQ(bytes,
            "{\"event_id\":\"9ec79c33ec9942ab8353589fcb2e04dc\"}\n"
            "{\"length\":16,\"type\":\"event\"}\n{\"message\":\"hi\"}\n"
            "{\"filename\":\"a.txt\",\"length\":10,\"type\":\"attachment\"}\ntwo\nlines\n\n"
            "{\"length\":0,\"type\":\"attachment\"}\n\n");

  auto parsed = crashreport::parse_envelope(bytes);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->header, envelope.header);
  ASSERT_EQ(parsed->items.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parsed->items[i].header, envelope.items[i].header);
    EXPECT_EQ(parsed->items[i].payload, envelope.items[i].payload);
  }
  // An independent reader agrees.
  const auto read = crashreport_test::read_envelope(bytes);
  ASSERT_EQ(read.items.size(), 3u);
  EXPECT_EQ(read.items[1].payload, "two\nlines\n");
}

TEST(Envelope, ItemsWithoutLengthEndAtTheNewline) {
  auto parsed =
      crashreport::parse_envelope("{}\n{\"type\":\"event\"}\n{\"a\":1}\n{\"type\":\"x\"}\nlast");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  ASSERT_EQ(parsed->items.size(), 2u);
  EXPECT_EQ(parsed->items[0].payload, "{\"a\":1}");
  EXPECT_EQ(parsed->items[1].payload, "last");
}

TEST(Envelope, RefusesBrokenEnvelopes) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "envelope header"},
      {"[]\n", "envelope header"},
      {"{\n", "envelope header"},
      {"{}\n{\"type\":\"event\"}", "no payload"},
      {"{}\n{\"length\":3}\nabc", "no type"},
      {"{}\n{\"type\":\"event\",\"length\":99}\nabc", "longer"},
      {"{}\n{\"type\":\"event\",\"length\":-1}\nabc", "not a number"},
      {"{}\n{\"type\":\"event\",\"length\":1}\nabc", "not followed by a newline"},
  };
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(bytes);
    auto parsed = crashreport::parse_envelope(bytes);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_NE(parsed.error().find(reason), std::string::npos) << parsed.error();
  }
}

TEST(Envelope, InvalidUtf8IsReplacedNotThrown) {
  crashreport::Event event;
  event.event_id = "0123456789abcdef0123456789abcdef";
  event.message = std::string("bad \xff\xfe bytes");
  const auto bytes = crashreport::event_envelope(event, "").serialize();
  const auto read = crashreport_test::read_envelope(bytes);
  EXPECT_EQ(read.first("event")["logentry"]["formatted"], "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
}

TEST(Envelope, EventEnvelopeCarriesTheIdSdkAndDsn) {
  crashreport::Event event;
  event.event_id = "0123456789abcdef0123456789abcdef";
  event.sdk = crashreport::Sdk{"crashreport.native", "0.1.0", {}};
  const auto envelope = crashreport::event_envelope(event, "https://k@h.example/1");
  EXPECT_EQ(envelope.header,
            (json{{"event_id", "0123456789abcdef0123456789abcdef"},
                  {"dsn", "https://k@h.example/1"},
                  {"sdk", {{"name", "crashreport.native"}, {"version", "0.1.0"}}}}));
  ASSERT_EQ(envelope.items.size(), 1u);
  EXPECT_EQ(envelope.items[0].type(), "event");
}

}  // namespace
