// Crashes in child processes: the report of a fatal signal is written to the spool and sent at
// the next start; an uncaught exception is sent at once.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "crashreport/debug_images.h"
#include "support/child_process.h"
#include "support/envelope_reader.h"
#include "support/receiver.h"

namespace {

using crashreport_test::ChildResult;
using crashreport_test::Receiver;
using crashreport_test::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

std::string dead_dsn() {
  return "http://k@127.0.0.1:" + std::to_string(crashreport_test::dead_port()) + "/1";
}

ChildResult run(const std::string& mode, const std::string& dsn, const std::string& spool) {
  return crashreport_test::run_child({CRASH_CHILD, mode, dsn, spool});
}

std::vector<json> events(const Receiver& receiver) {
  std::vector<json> out;
  for (const auto& request : receiver.requests()) {
    out.push_back(crashreport_test::read_envelope(request.body).first("event"));
  }
  return out;
}

TEST(CrashHandler, AFatalSignalIsSpooledAndSentAtTheNextStart) {
  const struct {
    const char* mode;
    int signal;
  } cases[] = {{"segv", SIGSEGV}, {"ill", SIGILL},   {"fpe", SIGFPE},
               {"bus", SIGBUS},   {"abrt", SIGABRT}, {"overflow", SIGSEGV}};
  const auto child_image = crashreport::build_id_from_file(CRASH_CHILD).value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    const std::string spool = dir.path() + "/spool";
    const auto crashed = run(c.mode, dead_dsn(), spool);
    // The process still dies of its signal.
    EXPECT_FALSE(crashed.exited) << crashed.stderr_text;
    EXPECT_EQ(crashed.signal, c.signal) << crashed.stderr_text;
    EXPECT_EQ(TempDir::files(spool, ".crash").size(), 1u);
    EXPECT_TRUE(TempDir::files(spool, ".tmp").empty());

    Receiver receiver;
    const auto next = run("start", receiver.dsn(), spool);
    ASSERT_TRUE(next.exited && next.exit_code == 0) << next.stderr_text;
    const auto sent = events(receiver);
    ASSERT_EQ(sent.size(), 1u);
    const json& event = sent[0];
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["release"], "crash-child@1.0.0");
    EXPECT_EQ(event["environment"], "production");
    EXPECT_TRUE(event["contexts"].contains("os"));
    EXPECT_FALSE(event.contains("user"));
    EXPECT_FALSE(event.contains("request"));
    const json& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["mechanism"]["type"], "signalhandler");
    EXPECT_EQ(exception["mechanism"]["handled"], false);
    EXPECT_EQ(exception["mechanism"]["meta"]["signal"]["number"], c.signal);
    const json& frames = exception["stacktrace"]["frames"];
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(frames.back().contains("image_addr")) << frames.back();
    const json& images = event["debug_meta"]["images"];
    EXPECT_TRUE(std::any_of(images.begin(), images.end(), [&](const json& image) {
      return image["code_id"] == crashreport::hex_bytes(child_image);
    }));
    // Delivered: the spool is empty again.
    EXPECT_TRUE(TempDir::files(spool, ".crash").empty());
    EXPECT_TRUE(TempDir::files(spool, ".envelope").empty());
  }
}

TEST(CrashHandler, ThePreviousHandlerStillRuns) {
  TempDir dir;
  const std::string spool = dir.path() + "/spool";
  const auto crashed = run("chained-segv", dead_dsn(), spool);
  EXPECT_TRUE(crashed.exited);
  EXPECT_EQ(crashed.exit_code, 42);
  EXPECT_NE(crashed.stderr_text.find("previous handler ran"), std::string::npos);
  EXPECT_EQ(TempDir::files(spool, ".crash").size(), 1u);
}

TEST(CrashHandler, AnUncaughtExceptionOnAnotherThreadIsSentAtOnceAndOnlyOnce) {
  TempDir dir;
  const std::string spool = dir.path() + "/spool";
  Receiver receiver;
  const auto crashed = run("terminate", receiver.dsn(), spool);
  EXPECT_EQ(crashed.signal, SIGABRT) << crashed.stderr_text;
  const auto sent = events(receiver);
  ASSERT_EQ(sent.size(), 1u);  // the abort that follows is not reported again
  const json& exception = sent[0]["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "std::runtime_error");
  EXPECT_EQ(exception["value"], "uncaught on a worker");
  EXPECT_EQ(exception["mechanism"], json({{"type", "terminate"}, {"handled", false}}));
  EXPECT_EQ(sent[0]["level"], "fatal");
  EXPECT_TRUE(TempDir::files(spool, ".crash").empty());
  EXPECT_TRUE(TempDir::files(spool, ".envelope").empty());
}

TEST(CrashHandler, APanicThatEndsItsThreadIsReportedOnce) {
  TempDir dir;
  const std::string spool = dir.path() + "/spool";
  Receiver receiver;
  const auto crashed = run("panic-terminate", receiver.dsn(), spool);
  EXPECT_EQ(crashed.signal, SIGABRT) << crashed.stderr_text;
  const auto sent = events(receiver);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["exception"]["values"][0]["mechanism"]["type"], "panic");
  EXPECT_EQ(sent[0]["exception"]["values"][0]["value"], "panicked on a worker");
}

}  // namespace
