/*
 * Tests the crash-report client end to end against a local Receiver that records every HTTP
 * request it gets. Each test builds options with options_for, then either creates a Client or
 * binds one process-wide through init. It captures panics, messages or events and calls flush or
 * close before reading the recorded envelopes. only_event decodes the single expected request and
 * returns its event item, so tests using it also check that exactly one envelope went out. Each
 * client spools into its own TempDir. With a silent receiver the request arrives but delivery
 * never completes, which the shutdown and spool tests rely on.
 */
#include "crashreport/client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "crashreport/debug_images.h"
#include "crashreport/hub.h"
#include "crashreport/stacktrace.h"
#include "support/child_process.h"
#include "support/envelope_reader.h"
#include "support/receiver.h"

namespace {

using crashreport::Client;
using crashreport::ClientOptions;
using crashreport_test::Receiver;
using crashreport_test::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

// Bound handed to flush and wait_for. A false result from either is turned into a test failure by
// the surrounding ASSERT.
constexpr auto kPatience = 10s;

ClientOptions options_for(const std::string& dsn, const TempDir& spool) {
  ClientOptions options;
  options.dsn = crashreport::parse_dsn(dsn).value();
  options.release = "app@2.1.0";
  options.spool_path = std::filesystem::path(spool.path()) / "spool";
  return options;
}

// EXPECT rather than ASSERT, because gtest's ASSERT only works in functions returning void. With
// no requests it returns null, so callers indexing into the result read nulls and fail their own
// checks. With several requests it uses the first one.
json only_event(const Receiver& receiver) {
  const auto requests = receiver.requests();
  EXPECT_EQ(requests.size(), 1u);
  if (requests.empty()) return nullptr;
  return crashreport_test::read_envelope(requests[0].body).first("event");
}

// readlink does not null-terminate, so the returned length sizes the string. Passing the path
// through without_home makes it comparable with the code_file the client reports for this
// executable.
std::string executable() {
  char buffer[4096];
  const auto length = readlink("/proc/self/exe", buffer, sizeof buffer);
  return crashreport::without_home(std::string(buffer, static_cast<std::size_t>(length)));
}

TEST(Client, APanicBecomesOneFatalEventOfTheProtocolShape) {
  Receiver receiver;
  TempDir spool;
  auto client = Client::create(options_for(receiver.dsn(), spool));
  // The message becomes the exception value unchanged, and the returned id is what the envelope
  // header and event are matched against.
  const auto id = client->capture_panic("unable to create thread with 8MiB stack");
  ASSERT_TRUE(id.has_value());
  // requests() is read only after flush reports success, so the envelope has reached the receiver
  // by then.
  ASSERT_TRUE(client->flush(kPatience));

  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto envelope = crashreport_test::read_envelope(requests[0].body);
  EXPECT_EQ(envelope.header["event_id"], *id);
  EXPECT_EQ(envelope.header["dsn"], receiver.dsn());
  EXPECT_EQ(envelope.header["sdk"]["name"], "crashreport.native");
  const json event = envelope.first("event");
  EXPECT_EQ(event["event_id"], *id);
  EXPECT_EQ(event["platform"], "native");
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["release"], "app@2.1.0");
  EXPECT_EQ(event["environment"], "production");
  EXPECT_TRUE(event["timestamp"].is_string());
  EXPECT_EQ(event["sdk"]["version"], "0.1.0");
  // json array equality is ordered, so the integrations must appear in exactly this order.
  EXPECT_EQ(event["sdk"]["integrations"],
            json({"panic", "contexts", "debug-images", "attach-stacktrace", "process-stacktrace"}));

  const json& exception = event["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "panic");
  EXPECT_EQ(exception["value"], "unable to create thread with 8MiB stack");
  EXPECT_EQ(exception["mechanism"], json({{"type", "panic"}, {"handled", false}}));
  // The panic is captured on the calling thread, so the exception carries that thread's kernel id.
  EXPECT_EQ(exception["thread_id"], static_cast<std::uint64_t>(gettid()));
  const json& frames = exception["stacktrace"]["frames"];
  // At least two frames are expected, and every frame needs a hex address string and the base
  // address of its image.
  ASSERT_GE(frames.size(), 2u);
  for (const auto& frame : frames) {
    EXPECT_TRUE(frame["instruction_addr"].get<std::string>().starts_with("0x"));
    EXPECT_TRUE(frame.contains("image_addr")) << frame;
  }

  const json& images = event["debug_meta"]["images"];
  const auto self = std::find_if(images.begin(), images.end(), [](const json& image) {
    return image["code_file"] == executable();
  });
  ASSERT_NE(self, images.end());
  EXPECT_EQ((*self)["type"], "elf");
  EXPECT_EQ((*self)["code_id"].get<std::string>().size(), 40u);
  EXPECT_EQ((*self)["debug_id"].get<std::string>().size(), 36u);
  // The last frame is the innermost one, here the test body itself, so its image base must be this
  // executable's.
  EXPECT_EQ(frames.back()["image_addr"], (*self)["image_addr"]);

  EXPECT_EQ(event["contexts"]["app"]["app_name"], "app");
  EXPECT_EQ(event["contexts"]["app"]["app_version"], "2.1.0");
  EXPECT_TRUE(event["contexts"]["os"].contains("kernel_version"));
  EXPECT_TRUE(event["contexts"]["device"].contains("arch"));
  // No personal data: no host name, no user, no request.
  EXPECT_FALSE(event["contexts"]["device"].contains("name"));
  EXPECT_FALSE(event.contains("server_name"));
  EXPECT_FALSE(event.contains("user"));
  EXPECT_FALSE(event.contains("request"));
  // Nothing stays in the spool once the service has it.
  EXPECT_TRUE(TempDir::files(client->spool_path(), ".envelope").empty());
}

// The caller of the client: its frame must be the innermost one of the stack sent.
[[gnu::noinline]] std::optional<std::string> panic_from_here(Client& client,
                                                             std::uintptr_t& caller_return) {
  // unwind_stack fills entries innermost first, so own[1] is the return address into the test.
  // noinline keeps that address in the caller instead of folding this function into it.
  std::uintptr_t own[2];
  crashreport::unwind_stack(own, 2);
  caller_return = own[1];  // where this function returns to in the test
  // With trimming, the client's own frames are dropped, so this function is the last frame and the
  // caller's return address is the one before it.
  return client.capture_panic("trimmed");
}

TEST(Client, StacksStartAtTheCallerUnlessTrimmingIsOff) {
  for (const bool trim : {true, false}) {
    SCOPED_TRACE(trim);
    Receiver receiver;
    TempDir spool;
    auto options = options_for(receiver.dsn(), spool);
    options.trim_backtraces = trim;
    auto client = Client::create(options);
    std::uintptr_t caller_return = 0;
    ASSERT_TRUE(panic_from_here(*client, caller_return));
    ASSERT_TRUE(client->flush(kPatience));
    const json frames = only_event(receiver)["exception"]["values"][0]["stacktrace"]["frames"];
    ASSERT_GE(frames.size(), 2u);
    // Addresses are 0x-prefixed hex strings; stoull in base 16 accepts the 0x prefix.
    const auto second_last =
        std::stoull(frames[frames.size() - 2]["instruction_addr"].get<std::string>(), nullptr, 16);
    // Without trimming, the client's own frames come last, so the second-last slot holds some
    // other address.
    if (trim) {
      EXPECT_EQ(second_last, caller_return);
    } else {
      EXPECT_NE(second_last, caller_return);
    }
  }
}

TEST(Client, EveryEventPassesTheBeforeSendHook) {
  Receiver receiver;
  TempDir spool;
  auto options = options_for(receiver.dsn(), spool);
  std::atomic<int> seen = 0;
  // The hook receives each event by value and returns the version to send. Returning nullopt drops
  // the event, and the capture then returns no id. Both calls below pass through it, so seen ends
  // at 2.
  options.before_send = std::make_shared<const crashreport::BeforeSend>(
      [&seen](crashreport::Event event) -> std::optional<crashreport::Event> {
        ++seen;
        if (event.message == "drop me") return std::nullopt;
        event.user.reset();
        event.request.reset();
        event.tags["seen"] = "yes";
        return event;
      });
  auto client = Client::create(options);
  crashreport::Event event;
  event.message = "with personal data";
  event.user = crashreport::User{
      .id = "1", .email = "a@b.example", .username = "ayse", .ip_address = "10.0.0.1"};
  event.request = crashreport::Request{.url = "https://x.example/",
                                       .method = "GET",
                                       .query_string = std::nullopt,
                                       .data = std::nullopt,
                                       .headers = {}};
  // The event still gets an id after the hook strips user and request.
  EXPECT_TRUE(client->capture_event(event).has_value());
  EXPECT_FALSE(client->capture_message("drop me").has_value());
  ASSERT_TRUE(client->flush(kPatience));
  EXPECT_EQ(seen, 2);
  const json sent = only_event(receiver);
  EXPECT_FALSE(sent.contains("user"));
  EXPECT_FALSE(sent.contains("request"));
  EXPECT_EQ(sent["tags"]["seen"], "yes");
  // A message captured this way is sent as logentry.formatted, and the hook's tag survives into
  // the envelope.
  EXPECT_EQ(sent["logentry"]["formatted"], "with personal data");
}

TEST(Client, SampleRateZeroSendsNothingAndOneSendsAll) {
  Receiver receiver;
  TempDir spool;
  auto options = options_for(receiver.dsn(), spool);
  options.sample_rate = 0.0f;
  // At rate 0 every event is sampled out, so capture returns no id. At rate 1 all five messages
  // get ids and five requests arrive at the shared receiver.
  auto never = Client::create(options);
  EXPECT_FALSE(never->capture_message("a").has_value());
  options.sample_rate = 1.0f;
  auto always = Client::create(options);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(always->capture_message("b").has_value());
  ASSERT_TRUE(never->flush(kPatience));
  ASSERT_TRUE(always->flush(kPatience));
  EXPECT_EQ(receiver.requests().size(), 5u);
}

TEST(Client, KeepsTheLastHundredBreadcrumbs) {
  Receiver receiver;
  TempDir spool;
  auto client = Client::create(options_for(receiver.dsn(), spool));
  EXPECT_EQ(client->options().max_breadcrumbs, 100u);
  for (int i = 0; i < 150; ++i) {
    crashreport::Breadcrumb crumb;
    crumb.message = "step " + std::to_string(i);
    client->add_breadcrumb(crumb);
  }
  client->capture_message("after the steps");
  ASSERT_TRUE(client->flush(kPatience));
  const json crumbs = only_event(receiver)["breadcrumbs"]["values"];
  // Only the newest 100 are kept, in order. Of steps 0 to 149, steps 0 to 49 are evicted, leaving
  // step 50 first and step 149 last.
  ASSERT_EQ(crumbs.size(), 100u);
  EXPECT_EQ(crumbs.front()["message"], "step 50");
  EXPECT_EQ(crumbs.back()["message"], "step 149");
}

TEST(Client, PlainMessagesCarryAStackOnlyWhenAsked) {
  for (const bool attach : {false, true}) {
    SCOPED_TRACE(attach);
    Receiver receiver;
    TempDir spool;
    auto options = options_for(receiver.dsn(), spool);
    options.attach_stacktrace = attach;
    auto client = Client::create(options);
    client->capture_message("note", crashreport::Level::warning);
    ASSERT_TRUE(client->flush(kPatience));
    const json event = only_event(receiver);
    EXPECT_EQ(event["level"], "warning");
    // A threads entry with a non-empty stack appears only when attach_stacktrace is on. The level
    // passed to capture_message replaces the default.
    EXPECT_EQ(event.contains("threads"), attach);
    if (attach) {
      EXPECT_FALSE(event["threads"]["values"][0]["stacktrace"]["frames"].empty());
    }
  }
}

TEST(Client, TheDefaultsAreTheDocumentedOnes) {
  // Several of these defaults are relied on elsewhere: max_breadcrumbs 100 by the breadcrumb test,
  // and the 2 second shutdown_timeout by the closing tests.
  const ClientOptions options;
  EXPECT_EQ(options.sample_rate, 1.0f);
  EXPECT_EQ(options.traces_sample_rate, 0.0f);
  EXPECT_EQ(options.max_breadcrumbs, 100u);
  EXPECT_EQ(options.shutdown_timeout, 2s);
  EXPECT_FALSE(options.debug);
  EXPECT_FALSE(options.send_default_pii);
  EXPECT_FALSE(options.attach_stacktrace);
  EXPECT_TRUE(options.default_integrations);
  EXPECT_FALSE(options.auto_session_tracking);
  EXPECT_TRUE(options.trim_backtraces);
  EXPECT_FALSE(options.http_proxy.has_value());
  EXPECT_FALSE(options.https_proxy.has_value());
  EXPECT_EQ(options.before_send, nullptr);
}

TEST(Client, EnvironmentFallBacksApplyOnlyToUnsetSettings) {
  const std::map<std::string, std::string> env = {{"SENTRY_DSN", "https://envkey@env.example/9"},
                                                  {"SENTRY_RELEASE", "env@9"},
                                                  {"SENTRY_ENVIRONMENT", "staging"}};
  // Lookups go through this map instead of the process environment, so the test neither reads nor
  // changes real variables.
  const auto getenv = [&](const char* name) -> const char* {
    const auto found = env.find(name);
    return found == env.end() ? nullptr : found->second.c_str();
  };
  // From empty options, each unset setting is filled from its variable, with the DSN parsed so
  // that its host can be checked.
  const auto filled = crashreport::with_environment_defaults({}, getenv);
  EXPECT_EQ(filled.dsn->host, "env.example");
  EXPECT_EQ(filled.release, "env@9");
  EXPECT_EQ(filled.environment, "staging");

  ClientOptions set;
  set.dsn = crashreport::parse_dsn("https://k@set.example/1").value();
  set.release = "set@1";
  set.environment = "production";
  // Settings that are already present win over the variables.
  const auto kept = crashreport::with_environment_defaults(set, getenv);
  EXPECT_EQ(kept.dsn->host, "set.example");
  EXPECT_EQ(kept.release, "set@1");
  EXPECT_EQ(kept.environment, "production");

  // With no variables, the DSN stays unset and environment still falls back to production.
  const auto nothing = crashreport::with_environment_defaults(
      {}, [](const char*) -> const char* { return nullptr; });
  EXPECT_FALSE(nothing.dsn.has_value());
  EXPECT_EQ(nothing.environment, "production");
}

TEST(Client, WithoutADsnItIsDisabled) {
  // Skipped when SENTRY_DSN is set, since a DSN taken from the environment would enable the
  // client.
  if (std::getenv("SENTRY_DSN") != nullptr) GTEST_SKIP() << "SENTRY_DSN is set";
  auto client = Client::create({});
  EXPECT_FALSE(client->is_enabled());
  EXPECT_FALSE(client->capture_message("nowhere").has_value());
  EXPECT_FALSE(client->capture_panic("nowhere").has_value());
  // A disabled client has nothing to deliver, so closing it reports success.
  EXPECT_TRUE(client->close());
}

TEST(Client, ClosingNeverWaitsLongerThanTheShutdownTimeout) {
  Receiver silent(Receiver::Mode::silent);
  TempDir spool;
  auto client = Client::create(options_for(silent.dsn(), spool));
  client->capture_panic("the service is stuck");
  // Waiting until the receiver has the request means close starts with a delivery in progress.
  ASSERT_TRUE(silent.wait_for(1, kPatience));
  const auto start = std::chrono::steady_clock::now();
  // close returns false when delivery did not finish.
  EXPECT_FALSE(client->close());
  // The 2 seconds bound the whole of closing, the clean-up after the wait included.
  EXPECT_LE(std::chrono::steady_clock::now() - start, 2s);
  // Once closed, the client captures nothing.
  EXPECT_FALSE(client->capture_message("after close").has_value());
}

TEST(Client, ReleasingTheGuardNeverTakesLongerThanTheShutdownTimeout) {
  Receiver silent(Receiver::Mode::silent);
  TempDir spool;
  auto options = options_for(silent.dsn(), spool);
  options.default_integrations = false;  // no process-wide crash handlers in this process
  // init binds the client process-wide, so the free capture_message function reaches it, and the
  // guard holds that binding.
  auto guard = crashreport::init(options);
  crashreport::capture_message("the service is stuck");
  ASSERT_TRUE(silent.wait_for(1, kPatience));
  const auto start = std::chrono::steady_clock::now();
  guard.release();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LE(took, 2s);
  // Release waited for the pending delivery, taking at least 1 s, yet stayed within the 2 s
  // shutdown timeout.
  EXPECT_GE(took, 1s);  // it did wait for the service
}

TEST(Client, FatalEventsThatWereNotDeliveredGoOutAtTheNextStart) {
  TempDir spool;
  std::string id;
  {
    Receiver silent(Receiver::Mode::silent);
    auto client = Client::create(options_for(silent.dsn(), spool));
    // The fatal event is written to the spool as one .envelope file.
    id = client->capture_panic("first run").value();
    EXPECT_EQ(TempDir::files(client->spool_path(), ".envelope").size(), 1u);
    // A 100 ms close against a silent receiver leaves that file undelivered in the spool.
    client->close(100ms);
    struct stat info {};
    ASSERT_EQ(stat(client->spool_path().c_str(), &info), 0);
    // The client creates the spool directory as owner-only, 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  Receiver receiver;
  // A new client over the same spool sends the leftover envelope with its original id and then
  // removes the file.
  auto next = Client::create(options_for(receiver.dsn(), spool));
  ASSERT_TRUE(next->flush(kPatience));
  const json event = only_event(receiver);
  EXPECT_EQ(event["event_id"], id);
  EXPECT_EQ(event["exception"]["values"][0]["value"], "first run");
  EXPECT_TRUE(TempDir::files(next->spool_path(), ".envelope").empty());
}

TEST(Client, TheProxyComesFromTheStandardVariables) {
  Receiver proxy;
  TempDir spool;
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
  // The variable is only needed while create runs, so it is unset right after.
  setenv("http_proxy", address.c_str(), 1);
  // Hosts under .invalid never resolve, so the request can only arrive through the proxy.
  auto client = Client::create(options_for("http://k@ingest.invalid/5", spool));
  unsetenv("http_proxy");
  client->capture_message("through the proxy");
  ASSERT_TRUE(client->flush(kPatience));
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Through a proxy, the request target is the absolute URL, built from the DSN host and project
  // 5.
  EXPECT_EQ(requests[0].target, "http://ingest.invalid/api/5/envelope/");
}

TEST(Client, SessionsAreSentOnlyWhenTrackingIsOn) {
  for (const bool tracking : {false, true}) {
    SCOPED_TRACE(tracking);
    Receiver receiver;
    TempDir spool;
    auto options = options_for(receiver.dsn(), spool);
    options.auto_session_tracking = tracking;
    auto client = Client::create(options);
    client->capture_message("x", crashreport::Level::error);
    // Closing ends the session and sends its final update.
    client->close();
    std::vector<json> sessions;
    for (const auto& request : receiver.requests()) {
      const auto session = crashreport_test::read_envelope(request.body).first("session");
      if (!session.is_null()) sessions.push_back(session);
    }
    if (!tracking) {
      EXPECT_TRUE(sessions.empty());
      continue;
    }
    // The first session update is the initial one with status ok. The closing one is exited,
    // shares the same sid, and counts the error-level message as one error.
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0]["init"], true);
    EXPECT_EQ(sessions[0]["status"], "ok");
    EXPECT_EQ(sessions[1]["status"], "exited");
    EXPECT_EQ(sessions[1]["errors"], 1);
    EXPECT_EQ(sessions[0]["sid"], sessions[1]["sid"]);
    EXPECT_EQ(sessions[1]["attrs"]["release"], "app@2.1.0");
  }
}

TEST(Hub, TheBoundClientReceivesCapturesFromEveryThreadUntilItsGuardGoes) {
  Receiver receiver;
  TempDir spool;
  auto options = options_for(receiver.dsn(), spool);
  options.default_integrations = false;  // no process-wide crash handlers in this process
  {
    auto guard = crashreport::init(options);
    EXPECT_EQ(crashreport::current_client(), guard.client());
    // The binding is process-wide rather than per thread, so a capture from a new thread also
    // reaches the client.
    std::thread([] { crashreport::capture_panic("on another thread"); }).join();
    crashreport::capture_message("on the main thread");
  }
  // Leaving the scope destroys the guard, which unbinds the client and flushes what it captured.
  EXPECT_EQ(crashreport::current_client(), nullptr);
  EXPECT_FALSE(crashreport::capture_message("nobody listens").has_value());
  EXPECT_EQ(receiver.requests().size(), 2u);  // released guard flushed both
}

}  // namespace
