// Exceptions raised inside main-loop callbacks.
//
// A panic in a signal handler cannot unwind through the toolkit's C frames. The handler catches
// it and defers it here; the main loop then stops, and Builder::run rethrows it on the main
// thread, so it leaves run() like a panic during start-up.
#pragma once

#include <exception>
#include <type_traits>

namespace toolkit {

// Keeps `error` (the first one wins) and stops the running main loop. Main thread only.
void defer_to_main_loop_exit(std::exception_ptr error);

// Rethrows the deferred exception, if there is one, and forgets it. Main thread only.
void rethrow_deferred();

// Runs `callback` and returns its result; an exception is deferred and a value-initialised result
// returned instead. For callbacks that the toolkit's C code calls.
template <class Callback>
auto guarded(Callback&& callback) noexcept -> decltype(callback()) {
  try {
    return callback();
  } catch (...) {
    defer_to_main_loop_exit(std::current_exception());
    if constexpr (!std::is_void_v<decltype(callback())>) return {};
  }
}

}  // namespace toolkit
