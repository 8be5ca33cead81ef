#include "crashreport/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace crashreport {
namespace {

// Room for the handler: the unwinder, the record writer and their buffers (more under the
// sanitizers, whose frames are larger).
constexpr std::size_t kStackSize = 256 * 1024;

class ThreadSignalStack {
 public:
  ThreadSignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0) return;
    if ((current.ss_flags & SS_DISABLE) == 0) {
      ready_ = true;  // someone else's: leave it
      return;
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    mapping_size_ = kStackSize + page;
    void* mapping =
        mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    mapping_ = static_cast<char*>(mapping);
    mprotect(mapping_, page, PROT_NONE);  // a handler that overflows this faults, not corrupts
    stack_t ours{};
    ours.ss_sp = mapping_ + page;
    ours.ss_size = kStackSize;
    if (sigaltstack(&ours, nullptr) != 0) {
      munmap(mapping_, mapping_size_);
      mapping_ = nullptr;
      return;
    }
    ready_ = true;
  }
  ~ThreadSignalStack() {
    if (mapping_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(mapping_, mapping_size_);
  }
  ThreadSignalStack(const ThreadSignalStack&) = delete;
  ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

  bool ready() const { return ready_; }

 private:
  char* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
  bool ready_ = false;
};

}  // namespace

bool use_signal_stack_on_this_thread() {
  thread_local ThreadSignalStack stack;
  return stack.ready();
}

}  // namespace crashreport
