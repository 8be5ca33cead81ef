#include "toolkit/guard/restart_policy.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;
using toolkit::guard::RestartAction;
using toolkit::guard::RestartPolicy;

TEST(RestartPolicy, RestartsThenStartsAfreshThenLeavesAProcessThatKeepsEnding) {
  struct Step {
    RestartPolicy::Clock::duration at;  // since the start
    RestartAction expected;
  };
  const std::vector<std::vector<Step>> runs = {
      // Ends far apart: always restarted.
      {{seconds(0), RestartAction::kReload},
       {seconds(60), RestartAction::kReload},
       {seconds(120), RestartAction::kReload}},
      // Ends soon after each restart: restart, restart, the start page, then nothing more.
      {{seconds(0), RestartAction::kReload},
       {seconds(3), RestartAction::kReload},
       {seconds(6), RestartAction::kLoadStart},
       {seconds(9), RestartAction::kLeave},
       {seconds(12), RestartAction::kLeave}},
      // A calm spell starts the count again.
      {{seconds(0), RestartAction::kReload},
       {seconds(5), RestartAction::kReload},
       {seconds(10), RestartAction::kLoadStart},
       {seconds(10) + RestartPolicy::kQuickEnd, RestartAction::kReload},
       {seconds(12) + RestartPolicy::kQuickEnd, RestartAction::kReload},
       {seconds(14) + RestartPolicy::kQuickEnd, RestartAction::kLoadStart}},
      // Just under the limit counts as quick.
      {{seconds(0), RestartAction::kReload},
       {RestartPolicy::kQuickEnd - seconds(1), RestartAction::kReload},
       {RestartPolicy::kQuickEnd * 2 - seconds(2), RestartAction::kLoadStart}},
  };
  for (std::size_t run = 0; run < runs.size(); ++run) {
    RestartPolicy policy;
    const auto start = RestartPolicy::Clock::time_point() + seconds(1000);
    for (std::size_t step = 0; step < runs[run].size(); ++step) {
      EXPECT_EQ(policy.on_process_ended(start + runs[run][step].at), runs[run][step].expected)
          << "run " << run << ", step " << step;
    }
  }
}

}  // namespace
