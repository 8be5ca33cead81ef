/*
 * Runs the application, turning an escaping toolkit panic into a message and the panic exit code.
 */
#include <cstdio>

#include "shell/run_app.h"
#include "toolkit/app/panic.h"

int main() {
  try {
    shell::run_app();
  } catch (const toolkit::Panic& panic) {
    std::fprintf(stderr, "vostane panicked: %s\n", panic.what());
    return toolkit::kPanicExitCode;
  }
  return 0;
}
