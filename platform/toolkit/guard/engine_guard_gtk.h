// The WebKitGTK half of window_guard.h. Each part lives in a file of its own (download_gtk.cpp,
// permissions_gtk.cpp, context_menu_gtk.cpp, recovery_gtk.cpp); attach_engine_guard() attaches
// them all to a web view.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "toolkit/guard/restart_policy.h"
#include "toolkit/guard/window_guard.h"

namespace toolkit::guard {

// The state of one web view's guard, owned by the view.
struct EngineGuard {
  GuardOptions options;
  // The last address the main frame showed that options.trusted_page accepts.
  std::string last_trusted_address;
  RestartPolicy restarts;

  bool trusts(const char* address) const;
};

// Attaches every guard to `view` for the view's life. Call after the navigation handler is
// attached: the guard then sees only responses that the navigation handler let through.
void attach_engine_guard(WebKitWebView* view, GuardOptions options);

// The guard of `view`, or null for a view without one.
EngineGuard* engine_guard(WebKitWebView* view);

// The parts.
void attach_downloads(WebKitWebView* view, EngineGuard& guard);
void attach_permissions(WebKitWebView* view);
void attach_context_menu(WebKitWebView* view);
void attach_recovery(WebKitWebView* view, EngineGuard& guard);

// The context menu without the entries that would open a second window or save a file behind
// the download policy's back (submenus included). Used by attach_context_menu().
void remove_refused_menu_items(WebKitContextMenu* menu);

}  // namespace toolkit::guard
