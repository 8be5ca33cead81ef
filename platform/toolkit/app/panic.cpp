/*
 * The hook is held in a shared_ptr guarded by a mutex. panic() copies that pointer under the lock
 * and calls the hook outside it, so a hook replaced concurrently stays alive until its call ends.
 */
#include "toolkit/app/panic.h"

#include <memory>
#include <mutex>

namespace toolkit {
namespace {

std::mutex hook_mutex;
std::shared_ptr<const PanicHook> current_hook;

}  // namespace

void set_panic_hook(PanicHook hook) {
  auto shared = hook ? std::make_shared<const PanicHook>(std::move(hook)) : nullptr;
  std::lock_guard lock(hook_mutex);
  current_hook = std::move(shared);
}

[[gnu::noinline]] void panic(std::string message) {
  // Because panic() is noinline, this is the return address into its caller's code rather than
  // into an inlined copy.
  const void* raised_at = __builtin_return_address(0);
  std::shared_ptr<const PanicHook> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = current_hook;
  }
  if (hook) (*hook)(message, raised_at);
  throw Panic(message);
}

}  // namespace toolkit
