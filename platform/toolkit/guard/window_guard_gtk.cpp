/*
 * Resolves the window's native WebKit web view and hands it, with the options, to the engine
 * guard; a window without a web view is reported as gone.
 */
#include "toolkit/guard/engine_guard_gtk.h"
#include "toolkit/guard/window_guard.h"

namespace toolkit::guard {

std::expected<void, std::string> guard_window(const webview::Window& window, GuardOptions options) {
  auto* view = static_cast<WebKitWebView*>(window.native_webview());
  if (!view) return std::unexpected("the window `" + window.label() + "` is gone");
  attach_engine_guard(view, std::move(options));
  return {};
}

}  // namespace toolkit::guard
