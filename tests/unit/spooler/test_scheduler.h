// The print scheduler that tests/with-cups starts for a test program, and the jobs its raw queues
// capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace spooler::testing {

struct TestScheduler {
  std::vector<std::string> queues{};  // as created
  std::filesystem::path capture{};    // one folder per queue that has received a job
};

// The scheduler described by the environment; nullopt when not run under tests/with-cups.
std::optional<TestScheduler> test_scheduler();

// A test that needs the scheduler; skipped when the program does not run under tests/with-cups.
class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override;

  TestScheduler scheduler_;
};

struct CapturedJob {
  std::string title;
  std::string format;
  std::vector<std::uint8_t> bytes;
};

// The jobs that arrive in one queue after the inbox is made.
class JobInbox {
 public:
  JobInbox(const TestScheduler& scheduler, std::string_view queue);
  // The next job to arrive, waiting up to 20 seconds; nullopt when none arrives.
  std::optional<CapturedJob> next();
  // Jobs that have arrived and were not taken yet.
  std::size_t waiting() const;

 private:
  std::vector<std::string> arrived() const;

  std::filesystem::path folder_;
  std::set<std::string> seen_;
};

// A path from UTF-8 text, on every platform.
std::filesystem::path utf8_path(std::string_view text);

}  // namespace spooler::testing
