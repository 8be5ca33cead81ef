// What a window's web engine would otherwise do on its own, decided by the program: which
// downloads are saved and where, permission requests (all refused), the context menu (nothing
// that opens a window or saves a file), and the window outliving its web content process.
#pragma once

#include <expected>
#include <string>

#include "toolkit/guard/trusted_page.h"
#include "toolkit/webview/window_builder.h"

namespace toolkit::guard {

struct GuardOptions {
  // The window owner's trust rule; without one no page is trusted and nothing is downloaded.
  TrustedPage trusted_page;
  // Loaded when the web process ends and the window has shown no trusted page yet, and when the
  // process keeps ending.
  std::string start_address;
};

// Guards the web view of `window` for its life. Call on the main thread right after the window is
// built (after its navigation handler, which then judges responses first). Fails when the window
// is gone.
std::expected<void, std::string> guard_window(const webview::Window& window, GuardOptions options);

}  // namespace toolkit::guard
