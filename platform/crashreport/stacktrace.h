// The stack of the capturing thread, as addresses ("attach-stacktrace", "process-stacktrace").
#pragma once

#include <cstddef>
#include <cstdint>

#include "crashreport/event.h"

namespace crashreport {

inline constexpr std::size_t kMaxFrames = 128;

// Instruction addresses of the calling thread, innermost first (this function's caller first).
// Allocates nothing, so a signal handler may call it once the unwinder is loaded.
std::size_t unwind_stack(std::uintptr_t* out, std::size_t max);

// The same walk, publishing how many addresses of `out` are valid after each one (in *count), so
// that a walk cut short by a fault inside the unwinder (a damaged stack, seen from the
// fatal-signal handler) still leaves the frames read so far.
void unwind_stack_into(std::uintptr_t* out, std::size_t max, volatile std::size_t* count);

// The calling thread's stack, outermost caller first. With `trim_at` (a return address into the
// code that called the client), the frames inside the client, up to that address, are cut.
Stacktrace current_stacktrace(const void* trim_at);

// The frames of innermost-first addresses in protocol order (outermost first).
Stacktrace stacktrace_from(const std::uintptr_t* addresses, std::size_t count);

}  // namespace crashreport
