/*
 * Captures return addresses with _Unwind_Backtrace, which hands each frame to collect along with
 * an UnwindState. walk is forced inline into the noinline entry points, so the frame collect skips
 * is the entry point's own and the caller comes first.
 */
#include "crashreport/stacktrace.h"

#include <unwind.h>

namespace crashreport {
namespace {

struct UnwindState {
  std::uintptr_t* out;
  std::size_t max;
  volatile std::size_t* count;
  bool skipped_self;
};

_Unwind_Reason_Code collect(_Unwind_Context* context, void* data) {
  auto& state = *static_cast<UnwindState*>(data);
  int before_instruction = 0;
  const auto ip = static_cast<std::uintptr_t>(_Unwind_GetIPInfo(context, &before_instruction));
  if (!state.skipped_self) {  // the walking function's own frame
    state.skipped_self = true;
    return _URC_NO_REASON;
  }
  if (ip == 0) return _URC_END_OF_STACK;
  const std::size_t count = *state.count;
  // The address is stored before the count is raised, so a fault inside the unwinder never
  // publishes a slot that was not written.
  state.out[count] = ip;
  *state.count = count + 1;
  // Stops once max addresses are stored: with max 128, the walk ends after the 128th.
  return count + 1 < state.max ? _URC_NO_REASON : _URC_END_OF_STACK;
}

// Inlined into each caller: the first frame the walk sees is then the caller's own, skipped.
[[gnu::always_inline]] inline void walk(std::uintptr_t* out, std::size_t max,
                                        volatile std::size_t* count) {
  *count = 0;
  if (max == 0) return;
  UnwindState state{out, max, count, false};
  _Unwind_Backtrace(&collect, &state);
}

}  // namespace

[[gnu::noinline]] void unwind_stack_into(std::uintptr_t* out, std::size_t max,
                                         volatile std::size_t* count) {
  walk(out, max, count);
}

[[gnu::noinline]] std::size_t unwind_stack(std::uintptr_t* out, std::size_t max) {
  volatile std::size_t count = 0;
  walk(out, max, &count);
  return count;
}

Stacktrace stacktrace_from(const std::uintptr_t* addresses, std::size_t count) {
  Stacktrace stacktrace;
  stacktrace.frames.reserve(count);
  // Reverses the order: innermost-first {a, b, c} becomes frames c, b, a.
  for (std::size_t i = count; i-- > 0;) {
    stacktrace.frames.push_back(Frame{
        .instruction_addr = addresses[i], .image_addr = std::nullopt, .package = std::nullopt});
  }
  return stacktrace;
}

[[gnu::noinline]] Stacktrace current_stacktrace(const void* trim_at) {
  std::uintptr_t addresses[kMaxFrames];
  const std::size_t count = unwind_stack(addresses, kMaxFrames);
  std::size_t first = 0;
  if (trim_at != nullptr) {
    for (std::size_t i = 0; i < count; ++i) {
      if (addresses[i] == reinterpret_cast<std::uintptr_t>(trim_at)) {
        // Frames before the match are dropped and the match is kept: [x, y, trim_at, z] gives
        // frames z, trim_at. With no match, the whole stack stays.
        first = i;
        break;
      }
    }
  }
  Stacktrace stacktrace = stacktrace_from(addresses + first, count - first);
  stacktrace.instruction_addr_adjustment = "all";  // walked from inside calls
  return stacktrace;
}

}  // namespace crashreport
