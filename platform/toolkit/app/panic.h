// Panics: unrecoverable conditions that end the program.
//
// A panic is a toolkit::Panic exception carrying the exact message. Before it is thrown, the
// process-wide panic hook sees the message (the error-report client installs one), so a panic
// is reported on whichever thread it happens. It unwinds to main(), which exits with 101.
//
// The hook also receives where the panic was raised: the return address into the code that
// called panic(). A report starts its stack there, so the frames of this machinery (panic(), the
// hook and its std::function) do not end every panic's trace.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace toolkit {

inline constexpr int kPanicExitCode = 101;

class Panic : public std::runtime_error {
 public:
  explicit Panic(const std::string& message) : std::runtime_error(message) {}
};

using PanicHook = std::function<void(std::string_view message, const void* raised_at)>;

// Installs the hook called with every panic's message before it unwinds (thread-safe).
void set_panic_hook(PanicHook hook);

// Calls the panic hook, then throws Panic(message).
[[noreturn]] void panic(std::string message);

}  // namespace toolkit
