// What a window does when its web content process ends.
//
// A process that ends once (killed, out of memory, an engine fault) is restarted by loading the
// window's page again. One that keeps ending soon after each restart would otherwise be
// restarted for ever: after kMaxQuickRestarts quick ends in a row the window starts afresh on its
// start page instead, and after one more it is left alone. An end that comes kQuickEnd or later
// after the last restart starts the count again.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace toolkit::guard {

enum class RestartAction : std::uint8_t {
  kReload,     // load the window's last trusted page (or its start page) again
  kLoadStart,  // start afresh: load the window's start page
  kLeave,      // do nothing more: the process keeps ending
};

class RestartPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kQuickEnd = std::chrono::seconds(20);
  static constexpr std::uint32_t kMaxQuickRestarts = 1;

  // Decides for a process end at `now`, and counts the restart it asks for.
  RestartAction on_process_ended(Clock::time_point now) {
    const bool quick = last_restart_ && now - *last_restart_ < kQuickEnd;
    quick_ends_ = quick ? quick_ends_ + 1 : 0;
    last_restart_ = now;
    if (quick_ends_ <= kMaxQuickRestarts) return RestartAction::kReload;
    if (quick_ends_ == kMaxQuickRestarts + 1) return RestartAction::kLoadStart;
    return RestartAction::kLeave;
  }

 private:
  std::optional<Clock::time_point> last_restart_;
  std::uint32_t quick_ends_ = 0;
};

}  // namespace toolkit::guard
