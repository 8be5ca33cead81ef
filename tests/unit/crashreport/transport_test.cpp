/*
 * Drives HttpTransport against a loopback Receiver and checks what arrives there and what the
 * transport's stats count. Each test builds settings from a DSN with settings_for and sends
 * envelopes made by envelope_of. It then waits with flush or shutdown before reading the
 * receiver's recorded requests or the stats, because a request can still be in flight after send
 * returns. Replies set through set_reply drive the rate-limit cases, a silent receiver or
 * dead_port drives the failure and time-out cases, and files from spool_copy show whether the
 * transport removed a spooled copy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "crashreport/dsn.h"
#include "crashreport/http_transport.h"
#include "crashreport/timestamp.h"
#include "support/child_process.h"
#include "support/envelope_reader.h"
#include "support/receiver.h"

namespace {

using crashreport::Envelope;
using crashreport::HttpTransport;
using crashreport::HttpTransportSettings;
using crashreport_test::Receiver;
using crashreport_test::Reply;
using namespace std::chrono_literals;

// Long enough for loopback delivery on a slow machine; tests that expect a time-out use much
// shorter values.
constexpr auto kPatience = 10s;  // how long a test waits for something that must happen

HttpTransportSettings settings_for(const std::string& dsn_text) {
  // .value() makes DSN text that does not parse fail the test instead of yielding settings;
  // envelope_url and auth_header give the target and header checked in
  // PostsEnvelopesWithTheAuthHeader.
  const auto dsn = crashreport::parse_dsn(dsn_text).value();
  return HttpTransportSettings{.url = dsn.envelope_url(),
                               .auth_header = dsn.auth_header("crashreport.native/0.1.0"),
                               .user_agent = "crashreport.native/0.1.0",
                               .proxy = std::nullopt,
                               .ca_certs = std::nullopt,
                               .queue_capacity = 30,
                               .debug = false,
                               .on_start = {}};
}

Envelope envelope_of(const std::string& type,
                     const std::string& id = "0123456789abcdef0123456789abcdef") {
  Envelope envelope;
  // The event_id goes in both the envelope header and the item payload, so it can be found after
  // the round trip in either place.
  envelope.header = {{"event_id", id}};
  envelope.items.push_back({{{"type", type}}, R"({"event_id":")" + id + R"("})"});
  return envelope;
}

std::filesystem::path spool_copy(const crashreport_test::TempDir& dir, const std::string& name) {
  const auto path = std::filesystem::path(dir.path()) / name;
  // The content does not matter; tests only check whether the file still exists after sending.
  std::ofstream(path) << "copy";
  return path;
}

TEST(HttpTransport, PostsEnvelopesWithTheAuthHeader) {
  Receiver receiver;
  HttpTransport transport(settings_for(receiver.dsn()));
  transport.send(envelope_of("event"));
  ASSERT_TRUE(transport.flush(kPatience));
  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  // Project 42 and the key come from the Receiver's default dsn.
  EXPECT_EQ(request.target, "/api/42/envelope/");
  EXPECT_EQ(request.headers.at("content-type"), "application/x-sentry-envelope");
  EXPECT_EQ(request.headers.at("x-sentry-auth"),
            "Sentry sentry_version=7, sentry_client=crashreport.native/0.1.0, "
            "sentry_key=0123456789abcdef0123456789abcdef");
  EXPECT_EQ(request.headers.at("user-agent"), "crashreport.native/0.1.0");
  EXPECT_EQ(request.headers.at("content-length"), std::to_string(request.body.size()));
  const auto envelope = crashreport_test::read_envelope(request.body);
  EXPECT_EQ(envelope.header["event_id"], "0123456789abcdef0123456789abcdef");
  // sent_at is written when sending, once.
  const std::string sent_at = envelope.header["sent_at"];
  // Only the shape is checked, 27 characters ending in Z, because the time of sending cannot be
  // known.
  EXPECT_EQ(sent_at.size(), std::string("2026-01-01T00:00:00.000000Z").size());
  EXPECT_EQ(sent_at.back(), 'Z');
  ASSERT_EQ(envelope.items.size(), 1u);
  EXPECT_EQ(envelope.items[0].header["type"], "event");
  EXPECT_EQ(transport.stats().sent, 1u);
}

TEST(HttpTransport, NothingIsSentWhileA429RetryAfterHolds) {
  Receiver receiver;
  receiver.set_reply([](const auto&) { return Reply{429, {{"Retry-After", "60"}}, "{}"}; });
  HttpTransport transport(settings_for(receiver.dsn()));
  transport.send(envelope_of("event"));
  ASSERT_TRUE(transport.flush(kPatience));
  // Retry-After 60 on the first answer bars every category for a minute. These three are dropped
  // without a request and counted as rate_limited, while the first counts as rejected.
  for (const char* type : {"event", "session", "attachment"}) transport.send(envelope_of(type));
  ASSERT_TRUE(transport.flush(kPatience));
  EXPECT_EQ(receiver.requests().size(), 1u);
  const auto stats = transport.stats();
  EXPECT_EQ(stats.rejected, 1u);
  EXPECT_EQ(stats.rate_limited, 3u);
  EXPECT_EQ(stats.sent, 0u);
}

TEST(HttpTransport, CategoryLimitsFromAnyAnswerDropOnlyTheirItems) {
  Receiver receiver;
  receiver.set_reply([](const auto&) {
    // A success answer can still carry a limit: 60 seconds for the session category only.
    return Reply{200, {{"X-Sentry-Rate-Limits", "60:session:organization"}}, "{}"};
  });
  HttpTransport transport(settings_for(receiver.dsn()));
  transport.send(envelope_of("event"));
  ASSERT_TRUE(transport.flush(kPatience));
  transport.send(envelope_of("session"));
  Envelope mixed = envelope_of("event");
  mixed.items.push_back({{{"type", "session"}}, "{}"});
  transport.send(mixed);
  ASSERT_TRUE(transport.flush(kPatience));
  const auto requests = receiver.requests();
  // The first event and the mixed envelope; the session-only envelope never reached the receiver.
  ASSERT_EQ(requests.size(), 2u);
  const auto second = crashreport_test::read_envelope(requests[1].body);
  ASSERT_EQ(second.items.size(), 1u);  // the session item was taken out
  EXPECT_EQ(second.items[0].header["type"], "event");
  EXPECT_EQ(transport.stats().rate_limited, 1u);
}

TEST(HttpTransport, SpoolCopiesGoOnceTheServiceAnsweredAndStayOtherwise) {
  crashreport_test::TempDir dir;
  {
    Receiver ok;
    Receiver limited;
    limited.set_reply([](const auto&) { return Reply{429, {{"Retry-After", "60"}}, "{}"}; });
    HttpTransport to_ok(settings_for(ok.dsn()));
    HttpTransport to_limited(settings_for(limited.dsn()));
    const auto answered = spool_copy(dir, "a.envelope");
    const auto refused = spool_copy(dir, "b.envelope");
    const auto dropped = spool_copy(dir, "c.envelope");
    to_ok.send(envelope_of("event"), answered);
    to_limited.send(envelope_of("event"), refused);
    ASSERT_TRUE(to_ok.flush(kPatience));
    ASSERT_TRUE(to_limited.flush(kPatience));
    // Checked with no flush in between: the copy of an envelope dropped for the rate limit is
    // expected to be gone as soon as send returns.
    to_limited.send(envelope_of("event"), dropped);
    EXPECT_FALSE(std::filesystem::exists(answered));
    EXPECT_FALSE(std::filesystem::exists(refused));
    EXPECT_FALSE(std::filesystem::exists(dropped));
  }
  // Outside the block both receivers are gone; a port where nothing listens gives a network error,
  // and the copy stays.
  HttpTransport to_nobody(
      settings_for("http://k@127.0.0.1:" + std::to_string(crashreport_test::dead_port()) + "/1"));
  const auto undelivered = spool_copy(dir, "d.envelope");
  to_nobody.send(envelope_of("event"), undelivered);
  ASSERT_TRUE(to_nobody.flush(kPatience));
  EXPECT_TRUE(std::filesystem::exists(undelivered));
  EXPECT_EQ(to_nobody.stats().network_error, 1u);
}

TEST(HttpTransport, TheQueueIsBoundedAndDropsAreCounted) {
  Receiver silent(Receiver::Mode::silent);
  auto settings = settings_for(silent.dsn());
  settings.queue_capacity = 2;
  HttpTransport transport(settings);
  transport.send(envelope_of("event"));
  ASSERT_TRUE(silent.wait_for(1, kPatience));  // in flight; the queue is empty again
  // With room for two, two of the four are queued and two overflow.
  for (int i = 0; i < 4; ++i) transport.send(envelope_of("event"));
  EXPECT_EQ(transport.stats().queue_overflow, 2u);
  // shutdown reports false because the request in flight gets no answer within 200 ms.
  EXPECT_FALSE(transport.shutdown(200ms));
  EXPECT_EQ(transport.stats().network_error, 3u);  // one abandoned in flight, two never sent
}

TEST(HttpTransport, ShutdownReturnsWithinItsTimeoutWhateverTheServiceDoes) {
  Receiver silent(Receiver::Mode::silent);
  const std::string dead =
      "http://k@127.0.0.1:" + std::to_string(crashreport_test::dead_port()) + "/1";
  const struct {
    const char* name;
    std::string dsn;
    bool reaches_server;
  } cases[] = {{"nothing listens", dead, false}, {"accepts and never answers", silent.dsn(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTransport transport(settings_for(c.dsn));
    for (int i = 0; i < 5; ++i) transport.send(envelope_of("event"));
    if (c.reaches_server) {
      ASSERT_TRUE(silent.wait_for(1, kPatience));
    }
    const auto start = std::chrono::steady_clock::now();
    // The return value is not checked; the test only checks that shutdown gives up close to its
    // time-out and counts all five as network errors.
    transport.shutdown(2000ms);
    const auto took = std::chrono::steady_clock::now() - start;
    // A correctness bound with slack for slow machines: the time-out is 2 s.
    EXPECT_LT(took, 4s);
    EXPECT_EQ(transport.stats().sent, 0u);
    EXPECT_EQ(transport.stats().network_error, 5u);
  }
  // Across both cases the silent receiver saw one request; the other four stayed queued behind it
  // until shutdown.
  EXPECT_EQ(silent.requests().size(), 1u);
}

TEST(HttpTransport, FlushTellsWhetherEverythingWasHandled) {
  Receiver silent(Receiver::Mode::silent);
  HttpTransport transport(settings_for(silent.dsn()));
  EXPECT_TRUE(transport.flush(100ms));  // nothing queued
  transport.send(envelope_of("event"));
  // The silent receiver never answers, so the request is still pending when the 300 ms run out.
  EXPECT_FALSE(transport.flush(300ms));
}

TEST(HttpTransport, GoesThroughTheProxyItIsGiven) {
  Receiver proxy;
  // A .invalid host cannot resolve, so the request can only reach the loopback receiver through
  // the proxy setting.
  auto settings = settings_for("http://k@ingest.invalid/7");
  settings.proxy = "http://127.0.0.1:" + std::to_string(proxy.port());
  HttpTransport transport(settings);
  transport.send(envelope_of("event"));
  ASSERT_TRUE(transport.flush(kPatience));
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Through a proxy the request line carries the absolute URL, built from the DSN's host and
  // project.
  EXPECT_EQ(requests[0].target, "http://ingest.invalid/api/7/envelope/");
  EXPECT_NE(requests[0].headers.at("x-sentry-auth").find("sentry_key=k"), std::string::npos);
  EXPECT_EQ(transport.stats().sent, 1u);
}

}  // namespace
