// Start-up's error reporting: the release text, the before-send hook, and the whole flow in
// child processes (the program itself with a test DSN, and crash_flow) against a receiver.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "context/configuration.h"
#include "crashreport/event.h"
#include "shell/crash_report_release.h"
#include "shell/run_app.h"
#include "shell/scrub_crash_event.h"
#include "support/child_process.h"
#include "support/envelope_reader.h"
#include "support/receiver.h"
#include "toolkit/app/panic.h"

// Product code that panics; exported (the test program is linked with its symbols visible) so
// that the frame can be named by its symbol.
[[gnu::noinline]] void crash_reporting_test_code_that_panics() {
  toolkit::panic("a window pattern did not compile");
}

namespace {

using crashreport_test::ChildResult;
using crashreport_test::Receiver;
using crashreport_test::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

TEST(CrashReportRelease, IsPackageAtVersionFormattedOnce) {
  std::string_view first[2];
  std::thread a([&] { first[0] = shell::crash_report_release(); });
  std::thread b([&] { first[1] = shell::crash_report_release(); });
  a.join();
  b.join();
  EXPECT_EQ(first[0], "vostane-desktop@1.0.5");
  EXPECT_EQ(first[0].data(), first[1].data());  // one text, borrowed by both
  EXPECT_EQ(shell::crash_report_release().data(), first[0].data());
  const auto package = context::build_package_details();
  EXPECT_EQ(shell::crash_report_release(),
            package.package_name + "@" + package.version.to_string());
}

crashreport::Event full_event() {
  crashreport::Event event;
  event.event_id = "0123456789abcdef0123456789abcdef";
  event.timestamp = crashreport::Clock::from_time_t(1767225600);
  event.level = crashreport::Level::fatal;
  event.message = "m";
  event.release = "r@1";
  event.tags = {{"a", "b"}};
  event.extra = {{"x", 1}};
  event.contexts = {{"os", {{"name", "Linux"}}}};
  event.breadcrumbs.push_back({});
  crashreport::Exception exception;
  exception.type = "panic";
  exception.value = "v";
  exception.mechanism.type = "panic";
  exception.mechanism.handled = false;
  event.exceptions.push_back(exception);
  event.debug_images.push_back({});
  event.fingerprint = {"f"};
  return event;
}

TEST(ScrubCrashEvent, RemovesUserAndRequestAndNothingElse) {
  const auto without = full_event();
  EXPECT_EQ(crashreport::to_json(shell::scrub_crash_event(without)), crashreport::to_json(without));

  auto with = full_event();
  with.user = crashreport::User{
      .id = "1", .email = "e@x.example", .username = "u", .ip_address = "192.0.2.1"};
  with.request = crashreport::Request{.url = "https://x.example/",
                                      .method = "GET",
                                      .query_string = "q",
                                      .data = "d",
                                      .headers = {{"h", "v"}}};
  with.server_name = "kept";
  const auto scrubbed = shell::scrub_crash_event(with);
  EXPECT_FALSE(scrubbed.user.has_value());
  EXPECT_FALSE(scrubbed.request.has_value());
  json expected = crashreport::to_json(with);
  expected.erase("user");
  expected.erase("request");
  EXPECT_EQ(crashreport::to_json(scrubbed), expected);
}

// The name of the function holding a return address (one byte back: the call itself).
std::string function_at(std::uint64_t return_address) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(return_address - 1), &info) == 0 ||
      info.dli_sname == nullptr) {
    return "?";
  }
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
  return status == 0 ? readable.get() : info.dli_sname;
}

TEST(CrashReportPanic, TheTraceStartsAtTheCodeThatPanicked) {
  TempDir home;
  setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
  Receiver receiver;
  auto guard = shell::start_crash_reporting(receiver.dsn());
  EXPECT_THROW(crash_reporting_test_code_that_panics(), toolkit::Panic);
  guard.release();
  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 1u);
  const json event = crashreport_test::read_envelope(requests[0].body).first("event");
  const json& stacktrace = event["exception"]["values"][0]["stacktrace"];
  const json& frames = stacktrace["frames"];
  ASSERT_GE(frames.size(), 2u);
  // Every frame is a return address: the service looks one byte back for each.
  EXPECT_EQ(stacktrace["instruction_addr_adjustment"], "all");
  const auto function_of = [&](const json& frame) {
    return function_at(std::stoull(frame["instruction_addr"].get<std::string>(), nullptr, 16));
  };
  // The top frame is the code that panicked: no frame of toolkit::panic, of the hook's
  // std::function or of the client (those would group every panic of the program as one issue).
  EXPECT_EQ(function_of(frames.back()), "crash_reporting_test_code_that_panics()");
  for (const auto& frame : frames) {
    const std::string function = function_of(frame);
    for (const char* machinery : {"toolkit::panic", "crashreport::", "std::_Function_handler",
                                  "std::function", "shell::start_crash_reporting"}) {
      EXPECT_EQ(function.find(machinery), std::string::npos) << function;
    }
  }
}

// ---- the flow in child processes ----

constexpr auto kPatience = 10s;

class CrashReporting : public testing::Test {
 protected:
  // A private home: the spool lives in $XDG_CACHE_HOME/vostane-desktop/crash-reports.
  std::map<std::string, std::optional<std::string>> env(const std::string& dsn) const {
    return {{"HOME", home_.path()},        {"XDG_CACHE_HOME", home_.path() + "/cache"},
            {"DISPLAY", std::nullopt},     {"WAYLAND_DISPLAY", std::nullopt},
            {"GDK_BACKEND", std::nullopt}, {"http_proxy", std::nullopt},
            {"HTTP_PROXY", std::nullopt},  {"https_proxy", std::nullopt},
            {"HTTPS_PROXY", std::nullopt}, {"VOSTANE_TEST_CRASH_REPORT_DSN", dsn}};
  }
  std::string spool() const { return home_.path() + "/cache/vostane-desktop/crash-reports"; }

  ChildResult program(const std::string& dsn,
                      std::map<std::string, std::optional<std::string>> extra = {}) const {
    auto vars = env(dsn);
    for (auto& [name, value] : extra) vars[name] = value;
    return crashreport_test::run_child({VOSTANE_UNDER_TEST}, vars);
  }
  ChildResult flow(const std::string& mode, const std::string& dsn) const {
    return crashreport_test::run_child({CRASH_FLOW, mode, dsn}, env(dsn));
  }

  static std::vector<json> events(const Receiver& receiver) {
    std::vector<json> out;
    for (const auto& request : receiver.requests()) {
      out.push_back(crashreport_test::read_envelope(request.body).first("event"));
    }
    return out;
  }

  static void expect_release_environment_and_no_personal_data(const json& event) {
    EXPECT_EQ(event["release"], "vostane-desktop@1.0.5");
    EXPECT_EQ(event["environment"], "production");
    EXPECT_FALSE(event.contains("user"));
    EXPECT_FALSE(event.contains("request"));
    EXPECT_FALSE(event.contains("server_name"));
    EXPECT_FALSE(event["contexts"]["device"].contains("name"));
  }

  TempDir home_;
};

TEST_F(CrashReporting, APanicOnTheMainThreadIsSentBeforeTheProcessEnds) {
  Receiver receiver;
  // Without a display the framework cannot run: run_app panics on the main thread (step 8).
  const auto ended = program(receiver.dsn());
  ASSERT_TRUE(ended.exited) << ended.stderr_text;
  EXPECT_EQ(ended.exit_code, 101);
  const std::string message =
      "error while running the toolkit application: cannot open the display: GTK could not be "
      "initialised";
  EXPECT_NE(ended.stderr_text.find("vostane panicked: " + message), std::string::npos)
      << ended.stderr_text;
  // Already here when the process has ended: releasing the guard waited for it.
  const auto sent = events(receiver);
  ASSERT_EQ(sent.size(), 1u);
  const json& event = sent[0];
  expect_release_environment_and_no_personal_data(event);
  EXPECT_EQ(event["level"], "fatal");
  const json& exception = event["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "panic");
  EXPECT_EQ(exception["value"], message);
  EXPECT_EQ(exception["mechanism"], json({{"type", "panic"}, {"handled", false}}));
  EXPECT_FALSE(exception["stacktrace"]["frames"].empty());
  EXPECT_FALSE(event["debug_meta"]["images"].empty());
  const auto request = receiver.requests()[0];
  EXPECT_EQ(request.target, "/api/42/envelope/");
  EXPECT_NE(request.headers.at("x-sentry-auth").find("sentry_key=0123456789abcdef0123456789abcdef"),
            std::string::npos);
  EXPECT_TRUE(TempDir::files(spool(), ".envelope").empty());
}

TEST_F(CrashReporting, AnInvalidDsnPanicsBeforeAnythingIsSetUpAndSendsNothing) {
  Receiver proxy;  // any request at all would have to pass here
  const std::string through = "http://127.0.0.1:" + std::to_string(proxy.port());
  const auto ended =
      program("https://not a dsn/1", {{"http_proxy", through}, {"https_proxy", through}});
  ASSERT_TRUE(ended.exited) << ended.stderr_text;
  EXPECT_EQ(ended.exit_code, 101);
  EXPECT_NE(ended.stderr_text.find("vostane panicked: invalid value for DSN\n"), std::string::npos)
      << ended.stderr_text;
  EXPECT_EQ(proxy.connections(), 0u);
  EXPECT_FALSE(std::filesystem::exists(home_.path() + "/cache"));  // no client, no spool
}

TEST_F(CrashReporting, ADeadOrSilentServiceHoldsTheExitAtMostTheShutdownTimeout) {
  Receiver silent(Receiver::Mode::silent);
  const std::string dead = "http://0123456789abcdef0123456789abcdef@127.0.0.1:" +
                           std::to_string(crashreport_test::dead_port()) + "/42";
  for (const auto& dsn : {dead, silent.dsn()}) {
    SCOPED_TRACE(dsn);
    const auto start = std::chrono::steady_clock::now();
    const auto ended = program(dsn);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ended.exit_code, 101) << ended.stderr_text;
    // A correctness bound: the time-out is 2 s, plus the program's own start, with slack for a
    // loaded machine (sanitizers, parallel tests); without the bound the exit waits far longer.
    EXPECT_LT(took, 10s);
  }
  EXPECT_EQ(silent.requests().size(), 1u);
  // Neither report was lost: both wait in the spool and go out at the next start.
  EXPECT_EQ(TempDir::files(spool(), ".envelope").size(), 2u);
  Receiver receiver;
  program(receiver.dsn());
  const auto sent = events(receiver);
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_TRUE(TempDir::files(spool(), ".envelope").empty());
}

TEST_F(CrashReporting, TheProxyComesFromTheEnvironment) {
  Receiver proxy;
  const auto ended = program("http://0123456789abcdef0123456789abcdef@ingest.invalid/42",
                             {{"http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port())}});
  EXPECT_EQ(ended.exit_code, 101) << ended.stderr_text;
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "http://ingest.invalid/api/42/envelope/");
}

TEST_F(CrashReporting, APanicOnTheContextThreadIsCapturedThereAndEndsTheProcessAtOnce) {
  // A panic, and an exception that is not one but ends the thread the same way.
  for (const char* mode : {"context-panic", "context-throw"}) {
    SCOPED_TRACE(mode);
    std::string id;
    {
      Receiver silent(Receiver::Mode::silent);  // the report cannot get through during this run
      const auto ended = flow(mode, silent.dsn());
      ASSERT_TRUE(ended.exited) << ended.stderr_text;
      EXPECT_EQ(ended.exit_code, 101);
      EXPECT_NE(ended.stderr_text.find("panicked during its creation: a window pattern did not "
                                       "compile\n"),
                std::string::npos)
          << ended.stderr_text;
      // Ended at once: nothing unwound, so the guard was not released and nothing flushed.
      EXPECT_EQ(ended.stderr_text.find("unwound"), std::string::npos) << ended.stderr_text;
      // Captured on that thread before it ended: the report waits in the spool.
      const auto waiting = TempDir::files(spool(), ".envelope");
      ASSERT_EQ(waiting.size(), 1u);
      id = std::filesystem::path(waiting[0]).stem().string();
    }
    Receiver receiver;
    const auto next = flow("start", receiver.dsn());
    ASSERT_EQ(next.exit_code, 0) << next.stderr_text;
    const auto sent = events(receiver);
    ASSERT_EQ(sent.size(), 1u);
    const json& event = sent[0];
    EXPECT_EQ(event["event_id"], id);
    expect_release_environment_and_no_personal_data(event);
    EXPECT_EQ(event["exception"]["values"][0]["value"], "a window pattern did not compile");
    EXPECT_EQ(event["threads"]["values"][0]["name"], "generated-ctx");
    EXPECT_EQ(event["threads"]["values"][0]["crashed"], true);
    EXPECT_TRUE(TempDir::files(spool(), ".envelope").empty());
  }
}

TEST_F(CrashReporting, UserAndRequestNeverLeaveEvenWhenCaptured) {
  Receiver receiver;
  const auto ended = flow("user-data", receiver.dsn());
  ASSERT_EQ(ended.exit_code, 0) << ended.stderr_text;
  const auto sent = events(receiver);
  ASSERT_EQ(sent.size(), 1u);
  expect_release_environment_and_no_personal_data(sent[0]);
  EXPECT_EQ(sent[0]["logentry"]["formatted"], "carries personal data");
  EXPECT_EQ(sent[0]["tags"]["kept"], "yes");
  const std::string body = receiver.requests()[0].body;
  for (const char* personal : {"ayse", "192.0.2.7", "password", "Cookie"}) {
    EXPECT_EQ(body.find(personal), std::string::npos) << personal;
  }
}

TEST_F(CrashReporting, AStackOverflowOnTheContextThreadIsReported) {
  const auto crashed =
      flow("context-overflow",
           "http://k@127.0.0.1:" + std::to_string(crashreport_test::dead_port()) + "/42");
  EXPECT_EQ(crashed.signal, SIGSEGV) << crashed.stderr_text;
  ASSERT_EQ(TempDir::files(spool(), ".crash").size(), 1u);
  Receiver receiver;
  const auto next = flow("start", receiver.dsn());
  ASSERT_EQ(next.exit_code, 0) << next.stderr_text;
  const auto sent = events(receiver);
  ASSERT_EQ(sent.size(), 1u);
  expect_release_environment_and_no_personal_data(sent[0]);
  const json& exception = sent[0]["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "SIGSEGV");
  EXPECT_GT(exception["stacktrace"]["frames"].size(), 10u);  // deep in the recursion
}

TEST_F(CrashReporting, AFatalSignalIsSpooledAndSentScrubbedAtTheNextStart) {
  const auto crashed =
      flow("segv", "http://k@127.0.0.1:" + std::to_string(crashreport_test::dead_port()) + "/42");
  EXPECT_EQ(crashed.signal, SIGSEGV) << crashed.stderr_text;
  ASSERT_EQ(TempDir::files(spool(), ".crash").size(), 1u);
  Receiver receiver;
  const auto next = flow("start", receiver.dsn());
  ASSERT_EQ(next.exit_code, 0) << next.stderr_text;
  const auto sent = events(receiver);
  ASSERT_EQ(sent.size(), 1u);
  expect_release_environment_and_no_personal_data(sent[0]);
  EXPECT_EQ(sent[0]["exception"]["values"][0]["type"], "SIGSEGV");
  EXPECT_TRUE(TempDir::files(spool(), ".crash").empty());
}

}  // namespace
