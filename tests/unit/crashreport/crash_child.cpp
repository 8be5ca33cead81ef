// A program that crashes as told, for crash_handler_test: crash_child MODE DSN SPOOL
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "crashreport/hub.h"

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
