/*
 * Keeps one EngineGuard per web view, stored as object data under a fixed key so that engine_guard
 * can find it from any view. attach_engine_guard creates the guard, hands it to the download and
 * recovery parts, and attaches permissions and the context menu.
 */
#include "toolkit/guard/engine_guard_gtk.h"

namespace toolkit::guard {
namespace {

constexpr const char* kGuardKey = "toolkit-engine-guard";

}  // namespace

bool EngineGuard::trusts(const char* address) const {
  // With no trusted_page check, or no address, nothing is trusted.
  if (!options.trusted_page || !address) return false;
  auto parsed = url::parse(address);
  return parsed && options.trusted_page(*parsed);
}

void attach_engine_guard(WebKitWebView* view, GuardOptions options) {
  auto* guard =
      new EngineGuard{.options = std::move(options), .last_trusted_address = {}, .restarts = {}};
  // Freed when the view is finalised, after its signal handlers are gone.
  g_object_set_data_full(G_OBJECT(view), kGuardKey, guard,
                         [](gpointer data) { delete static_cast<EngineGuard*>(data); });
  attach_downloads(view, *guard);
  attach_permissions(view);
  attach_context_menu(view);
  attach_recovery(view, *guard);
}

EngineGuard* engine_guard(WebKitWebView* view) {
  return view ? static_cast<EngineGuard*>(g_object_get_data(G_OBJECT(view), kGuardKey)) : nullptr;
}

}  // namespace toolkit::guard
