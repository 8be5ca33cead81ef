// Start-up's error reporting in a process of its own, for crash_reporting_test:
//   crash_flow MODE DSN
// context-panic  the context-creation thread panics (run_app's steps 3 and 6-7)
// context-throw  the context-creation thread ends with an exception that is not a panic
// user-data      an event with user and request sections is captured, then the guard released
// context-overflow  the context-creation thread overflows its stack
// segv           a fatal signal after start-up
// start          start-up, then the guard released after the backlog went out
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "context/asset_table.h"
#include "crashreport/hub.h"
#include "shell/context_thread.h"
#include "shell/run_app.h"
#include "toolkit/app/panic.h"

namespace {

// Read through a volatile so that the optimiser cannot see the store below is to a bad address.
volatile std::uintptr_t bad_address = 16;

volatile int overflow_limit = 1 << 30;

[[gnu::noinline]] int overflow(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth < overflow_limit) return overflow(depth + 1) + frame[0];
  return frame[0];
}

toolkit::AppContext overflowing_builder(context::AssetTable) {
  if (overflow(0) != 0) std::abort();
  std::abort();
}

toolkit::AppContext panicking_builder(context::AssetTable) {
  toolkit::panic("a window pattern did not compile");
}

toolkit::AppContext throwing_builder(context::AssetTable) {
  throw std::length_error("a window pattern did not compile");
}

// Says so on standard error if the stack unwinds past it.
struct UnwindMarker {
  ~UnwindMarker() { std::fputs("unwound\n", stderr); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: crash_flow MODE DSN\n", stderr);
    return 2;
  }
  const std::string mode = argv[1];
  try {
    auto guard = shell::start_crash_reporting(argv[2]);
    UnwindMarker marker;
    if (mode == "context-panic") {
      shell::create_context_on_thread(context::embedded_asset_table(), &panicking_builder);
    } else if (mode == "context-throw") {
      shell::create_context_on_thread(context::embedded_asset_table(), &throwing_builder);
    } else if (mode == "user-data") {
      crashreport::Event event;
      event.message = "carries personal data";
      event.user = crashreport::User{
          .id = "42", .email = "ayse@example.com", .username = "ayse", .ip_address = "192.0.2.7"};
      event.request = crashreport::Request{.url = "https://vostane.example/giris?u=ayse",
                                           .method = "POST",
                                           .query_string = "u=ayse",
                                           .data = "password=x",
                                           .headers = {{"Cookie", "s=1"}}};
      event.tags["kept"] = "yes";
      if (!crashreport::capture_event(event)) return 4;
    } else if (mode == "context-overflow") {
      shell::create_context_on_thread(context::embedded_asset_table(), &overflowing_builder);
    } else if (mode == "segv") {
      *reinterpret_cast<volatile int*>(bad_address) = 1;
    } else if (mode == "start") {
      return crashreport::flush(std::chrono::seconds(10)) ? 0 : 1;
    }
  } catch (const toolkit::Panic& panic) {
    std::fprintf(stderr, "panicked: %s\n", panic.what());
    return toolkit::kPanicExitCode;
  }
  return 0;
}
