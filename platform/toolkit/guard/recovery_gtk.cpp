// The window outlives its web content process: when the process ends, for whatever reason, the
// window loads its last trusted page again (its start page if it has shown none) instead of
// staying blank for good; RestartPolicy bounds the restarts of a process that keeps ending. The
// reason is written to the log. It is no panic of the program's, so nothing is reported.
#include <glib.h>

#include <string>

#include "toolkit/guard/engine_guard_gtk.h"

namespace toolkit::guard {
namespace {

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "the program ended it";
  }
  return "for an unknown reason";
}

void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& guard = *static_cast<EngineGuard*>(data);
  const char* address = webkit_web_view_get_uri(view);
  if (guard.trusts(address)) guard.last_trusted_address = address;
}

// Loads `address` once the engine is done with the ended process, unless the view is gone.
void load_later(WebKitWebView* view, std::string address) {
  struct Load {
    GWeakRef view;
    std::string address;
  };
  auto* load = new Load{{}, std::move(address)};
  g_weak_ref_init(&load->view, view);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto& load = *static_cast<Load*>(data);
        if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&load.view))) {
          webkit_web_view_load_uri(view, load.address.c_str());
          g_object_unref(view);
        }
        return G_SOURCE_REMOVE;
      },
      load,
      [](gpointer data) {
        auto* load = static_cast<Load*>(data);
        g_weak_ref_clear(&load->view);
        delete load;
      });
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto& guard = *static_cast<EngineGuard*>(data);
  const auto action = guard.restarts.on_process_ended(RestartPolicy::Clock::now());
  const std::string& last =
      guard.last_trusted_address.empty() ? guard.options.start_address : guard.last_trusted_address;
  switch (action) {
    case RestartAction::kReload:
      g_message("web process ended (%s); loading %s again", reason_text(reason), last.c_str());
      load_later(view, last);
      return;
    case RestartAction::kLoadStart:
      g_message("web process ended (%s) again soon after its restarts; loading the start page %s",
                reason_text(reason), guard.options.start_address.c_str());
      load_later(view, guard.options.start_address);
      return;
    case RestartAction::kLeave:
      g_message("web process ended (%s) again soon after its restarts; not restarted",
                reason_text(reason));
      return;
  }
}

}  // namespace

void attach_recovery(WebKitWebView* view, EngineGuard& guard) {
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), &guard);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &guard);
}

}  // namespace toolkit::guard
