// A program that crashes as told, for crash_handler_test: crash_child MODE DSN SPOOL
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "crashreport/hub.h"
#include "crashreport/signal_stack.h"

#if defined(__x86_64__)
// Points the frame pointer at unmapped memory, then faults: the frame's unwind rule (the caller's
// frame found through the frame pointer) leads the unwinder itself into a fault.
extern "C" void crash_child_smashed_frame();
asm(R"(
  .text
  .globl crash_child_smashed_frame
  .type crash_child_smashed_frame, @function
crash_child_smashed_frame:
  .cfi_startproc
  pushq %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  movq %rsp, %rbp
  .cfi_def_cfa_register %rbp
  movabsq $0x100000000000, %rbp
  movl $1, 0
  .cfi_endproc
  .size crash_child_smashed_frame, .-crash_child_smashed_frame
  .section .note.GNU-stack,"",@progbits
  .text
)");
#endif

namespace {

void previous_handler(int) {
  static const char text[] = "previous handler ran\n";
  [[maybe_unused]] auto written = write(2, text, sizeof text - 1);
  _exit(42);
}

volatile int overflow_limit = 1 << 30;
// Read through a volatile so that the optimiser cannot see the store below is to a bad address.
volatile std::uintptr_t bad_address = 16;

[[gnu::noinline]] int overflow(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth < overflow_limit) return overflow(depth + 1) + frame[0];
  return frame[0];
}

// Two threads released at the same moment, both faulting.
[[noreturn]] void crash_two_threads_at_once() {
  std::atomic<int> ready = 0;
  std::atomic<bool> go = false;
  auto crash = [&] {
    ++ready;
    while (!go.load()) {
    }
    *reinterpret_cast<volatile int*>(bad_address) = 1;
  };
  std::thread a(crash), b(crash);
  while (ready.load() < 2) {
  }
  go = true;
  a.join();
  b.join();
  std::abort();
}

// A SIGSEGV sent by another process, not a fault.
[[noreturn]] void killed_by_another_process() {
  const pid_t parent = getpid();
  if (fork() == 0) {
    kill(parent, SIGSEGV);
    _exit(0);
  }
  while (true) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: crash_child MODE DSN SPOOL\n");
    return 2;
  }
  const std::string mode = argv[1];
  crashreport::ClientOptions options;
  options.dsn = crashreport::parse_dsn(argv[2]).value();
  options.release = "crash-child@1.0.0";
  options.spool_path = argv[3];
  if (mode == "chained-segv") signal(SIGSEGV, &previous_handler);

  auto guard = crashreport::init(options);
  if (mode == "start") {
    return crashreport::flush(std::chrono::seconds(10)) ? 0 : 1;
  } else if (mode == "segv" || mode == "chained-segv") {
    *reinterpret_cast<volatile int*>(bad_address) = 1;
  } else if (mode == "ill") {
    __builtin_trap();
  } else if (mode == "fpe") {
    raise(SIGFPE);
  } else if (mode == "bus") {
    raise(SIGBUS);
  } else if (mode == "abrt") {
    std::abort();
  } else if (mode == "overflow") {
    return overflow(0);
  } else if (mode == "overflow-worker") {
    // A thread the program starts sets up its own signal stack first.
    std::thread([] {
      crashreport::use_signal_stack_on_this_thread();
      std::exit(overflow(0));
    }).join();
  } else if (mode == "two-threads") {
    crash_two_threads_at_once();
  } else if (mode == "killed") {
    killed_by_another_process();
  } else if (mode == "smashed-frame") {
#if defined(__x86_64__)
    crash_child_smashed_frame();
#else
    return 77;  // the damaged frame is written for x86-64 only
#endif
  } else if (mode == "panic") {
    crashreport::capture_panic("reported from the child");
    return crashreport::flush(std::chrono::seconds(10)) ? 0 : 1;
  } else if (mode == "terminate") {
    std::thread([] { throw std::runtime_error("uncaught on a worker"); }).join();
  } else if (mode == "panic-terminate") {
    std::thread([] {
      crashreport::capture_panic("panicked on a worker");
      throw std::runtime_error("panicked on a worker");
    }).join();
  }
  return 3;
}
