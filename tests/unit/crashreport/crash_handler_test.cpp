// Crashes in child processes: the report of a fatal signal is written to the spool and sent at
// the next start; an uncaught exception is sent at once.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "crashreport/crash_record.h"
#include "crashreport/debug_images.h"
#include "support/child_process.h"
#include "support/envelope_reader.h"
#include "support/json_schema.h"
#include "support/private_mount.h"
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

ChildResult run(const std::string& mode, const std::string& dsn, const std::string& spool,
                const std::map<std::string, std::optional<std::string>>& env = {},
                const std::string& program = CRASH_CHILD) {
  return crashreport_test::run_child({program, mode, dsn, spool}, env);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// Every event that arrives is checked against the service's published schema.
std::vector<json> events(const Receiver& receiver) {
  std::vector<json> out;
  for (const auto& request : receiver.requests()) {
    out.push_back(crashreport_test::read_envelope(request.body).first("event"));
    const auto violations = crashreport_test::event_schema().violations(out.back());
    EXPECT_TRUE(violations.empty()) << joined(violations);
  }
  return out;
}

// Sends what the spool holds (a start of the child) and returns the events that arrived.
std::vector<json> next_start(const std::string& spool,
                             const std::map<std::string, std::optional<std::string>>& env = {},
                             const std::string& program = CRASH_CHILD) {
  Receiver receiver;
  const auto next = run("start", receiver.dsn(), spool, env, program);
  EXPECT_TRUE(next.exited && next.exit_code == 0) << next.stderr_text;
  return events(receiver);
}

const json& first_exception(const json& event) {
  return event["exception"]["values"][0];
}

TEST(CrashHandler, AFatalSignalIsSpooledAndSentAtTheNextStart) {
  const struct {
    const char* mode;
    int signal;
  } cases[] = {
    {"segv", SIGSEGV},
    {"ill", SIGILL},
    {"fpe", SIGFPE},
    {"bus", SIGBUS},
    {"abrt", SIGABRT},
    {"overflow", SIGSEGV},
    {"overflow-worker", SIGSEGV},
    {"killed", SIGSEGV},
#if defined(__x86_64__)
    {"smashed-frame", SIGSEGV}
#endif
  };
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

    const auto sent = next_start(spool);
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

TEST(CrashHandler, TheFaultAddressIsTheKernelsOnly) {
  const struct {
    const char* mode;
    const char* value;  // the exception's value: an address only for a real fault
  } cases[] = {
    {"segv", "Segmentation fault at 0x10"},
    {"killed", "Segmentation fault"},  // sent by another process: no address
#if defined(__x86_64__)
    {"smashed-frame", "Segmentation fault at 0x0"}
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    const std::string spool = dir.path() + "/spool";
    EXPECT_EQ(run(c.mode, dead_dsn(), spool).signal, SIGSEGV);
    const auto sent = next_start(spool);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(first_exception(sent[0])["value"], c.value);
  }
}

TEST(CrashHandler, TwoThreadsCrashingAtOnceLeaveOneWholeReport) {
  // The race is lost or won afresh in every run: each must deliver exactly one valid report.
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE(attempt);
    TempDir dir;
    const std::string spool = dir.path() + "/spool";
    const auto crashed = run("two-threads", dead_dsn(), spool);
    EXPECT_EQ(crashed.signal, SIGSEGV) << crashed.stderr_text;
    EXPECT_EQ(TempDir::files(spool, ".crash").size(), 1u);
    EXPECT_TRUE(TempDir::files(spool, ".tmp").empty());
    const auto sent = next_start(spool);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(first_exception(sent[0])["type"], "SIGSEGV");
    EXPECT_FALSE(sent[0]["debug_meta"]["images"].empty());
    EXPECT_FALSE(first_exception(sent[0])["stacktrace"]["frames"].empty());
  }
}

#if defined(__x86_64__)
TEST(CrashHandler, ADamagedStackStillGivesAWholeReport) {
  TempDir dir;
  const std::string spool = dir.path() + "/spool";
  const auto crashed = run("smashed-frame", dead_dsn(), spool);
  EXPECT_EQ(crashed.signal, SIGSEGV) << crashed.stderr_text;
  const auto records = TempDir::files(spool, ".crash");
  ASSERT_EQ(records.size(), 1u);
  std::ifstream file(records[0]);
  std::stringstream text;
  text << file.rdbuf();
  const auto record = crashreport::parse_crash_record(text.str());
  ASSERT_TRUE(record.has_value()) << record.error();
  EXPECT_EQ(record->signal, SIGSEGV);
  EXPECT_EQ(record->fault_address, 0u);
  EXPECT_NE(record->thread_id, 0u);
  // The unwinder faulted at the damaged frame: the faulting instruction is as far as it got.
  ASSERT_FALSE(record->frames.empty());
  const auto images = crashreport::images_from_maps(record->maps);
  const auto child_image = crashreport::build_id_from_file(CRASH_CHILD).value();
  const auto child = std::find_if(images.begin(), images.end(), [&](const auto& image) {
    return image.code_id == crashreport::hex_bytes(child_image);
  });
  ASSERT_NE(child, images.end());
  EXPECT_GE(record->frames[0], child->image_addr);
  EXPECT_LT(record->frames[0], child->image_addr + child->image_size);
}
#endif

// Every file system of the test runs out of room in a private tmpfs.
TEST(CrashHandler, AFullDiskKeepsNoPartialRecordAndStillSendsTheOldOnes) {
  TempDir dir;
  const std::string spool = dir.path() + "/spool";
  ASSERT_EQ(mkdir(spool.c_str(), 0700), 0);
  auto tmpfs = crashreport_test::PrivateTmpfs::mount(spool, 1 << 20);
  if (!tmpfs) GTEST_SKIP() << "no full disk can be made here: " << tmpfs.error();

  // A crash while there was room: its record stays for the next start.
  EXPECT_EQ(run("segv", dead_dsn(), spool).signal, SIGSEGV);
  const auto records = TempDir::files(spool, ".crash");
  ASSERT_EQ(records.size(), 1u);
  const auto record_size = std::filesystem::file_size(records[0]);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

  // Crashes with no room at all, and with room for the start of a record but not the rest.
  // (Records differ a little in length from run to run: half of one leaves a safe margin.)
  std::vector<std::size_t> room = {0};
  if (record_size / 2 / page * page > 0) room.push_back(record_size / 2 / page * page);
  for (const auto left : room) {
    SCOPED_TRACE(left);
    ASSERT_TRUE(crashreport_test::fill_file_system(spool, left));
    EXPECT_EQ(run("segv", dead_dsn(), spool).signal, SIGSEGV);
    EXPECT_EQ(TempDir::files(spool, ".crash"), records);  // no partial record next to it
    EXPECT_TRUE(TempDir::files(spool, ".tmp").empty());
    crashreport_test::empty_file_system(spool);
  }

  // Full again: the record already there goes out although its envelope cannot be written.
  ASSERT_TRUE(crashreport_test::fill_file_system(spool, 0));
  const auto sent = next_start(spool);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(first_exception(sent[0])["value"], "Segmentation fault at 0x10");
  EXPECT_TRUE(TempDir::files(spool, ".crash").empty());  // delivered, so deleted
  EXPECT_TRUE(TempDir::files(spool, ".envelope").empty());
}

// The paths of modules in the home folder start with "~" whichever way the home is found.
void expect_home_hidden(const std::vector<json>& sent, const std::string& home_path) {
  ASSERT_EQ(sent.size(), 1u);
  const json& images = sent[0]["debug_meta"]["images"];
  EXPECT_TRUE(std::any_of(images.begin(), images.end(), [](const json& image) {
    return image["code_file"] == "~/bin/crash_child";
  })) << images.dump(1);
  const std::string text = sent[0].dump();
  EXPECT_EQ(text.find(home_path), std::string::npos) << home_path;
}

// The child as installed in `home`/bin.
std::string install_child(const std::string& home) {
  std::filesystem::create_directories(home + "/bin");
  const std::string program = home + "/bin/crash_child";
  std::filesystem::copy_file(CRASH_CHILD, program);
  return program;
}

TEST(CrashHandler, AHomeReachedThroughALinkDoesNotLeakItsRealPath) {
  TempDir dir;
  const std::string real = dir.path() + "/real-home";
  const std::string link = dir.path() + "/home";
  std::filesystem::create_directories(real);
  std::filesystem::create_directory_symlink(real, link);
  install_child(real);
  const std::string program = link + "/bin/crash_child";
  const std::map<std::string, std::optional<std::string>> env = {{"HOME", link}};
  const std::string spool = dir.path() + "/spool";

  Receiver receiver;  // a panic: the modules of the running process
  const auto panicked = run("panic", receiver.dsn(), spool, env, program);
  ASSERT_EQ(panicked.exit_code, 0) << panicked.stderr_text;
  expect_home_hidden(events(receiver), dir.path());

  // A fatal signal: the modules read from the record at the next start
  EXPECT_EQ(run("segv", dead_dsn(), spool, env, program).signal, SIGSEGV);
  expect_home_hidden(next_start(spool, env, program), dir.path());
}

TEST(CrashHandler, AnUnsetHomeDoesNotLeakTheUsersFolder) {
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  const std::string home = user->pw_dir;
  ASSERT_GT(home.size(), 1u);
  // The user's real home stays untouched: a private tmpfs covers it for this test.
  auto tmpfs = crashreport_test::PrivateTmpfs::mount(home, 64 << 20);
  if (!tmpfs) GTEST_SKIP() << "cannot cover the home folder here: " << tmpfs.error();
  const std::string program = install_child(home);
  TempDir dir;
  const std::string spool = dir.path() + "/spool";
  const std::map<std::string, std::optional<std::string>> env = {{"HOME", std::nullopt},
                                                                 {"XDG_CACHE_HOME", std::nullopt}};
  Receiver receiver;
  const auto panicked = run("panic", receiver.dsn(), spool, env, program);
  ASSERT_EQ(panicked.exit_code, 0) << panicked.stderr_text;
  expect_home_hidden(events(receiver), home + "/");

  EXPECT_EQ(run("segv", dead_dsn(), spool, env, program).signal, SIGSEGV);
  expect_home_hidden(next_start(spool, env, program), home + "/");
}

}  // namespace
