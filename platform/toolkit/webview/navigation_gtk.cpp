// Navigation policy of a window's web view.
//
// WebKitGTK's navigation-action decision does not say which frame navigates: an iframe changing
// its own address looks exactly like the top-level document navigating. The response decision
// and the load-failed signal do know the main frame, so the handler is asked there:
//  - at the response of the main frame's main resource (after redirects): refusing it ignores the
//    response, so the refused page never replaces the current one;
//  - when a main-frame navigation ends before any response: an address no engine handler can
//    show (mailto:, tel:, unknown schemes), an unreachable host or a certificate failure.
// A refused http(s) navigation has therefore sent its request before it is refused; its page is
// never shown. Sub-frames are never judged. New windows (target=_blank, window.open) are refused
// without asking: the window has exactly one web view.
#include <string>

#include "toolkit/app/main_loop.h"
#include "toolkit/webview/window_impl_gtk.h"
#include "url/url.h"

namespace toolkit::webview::gtk {
namespace {

// The handler's verdict on a main-frame navigation to `address`; an address that is not a URL is
// refused without asking.
bool allowed(Window::Impl& impl, const char* address) {
  if (!impl.navigation) return true;
  auto parsed = url::parse(address ? address : "");
  if (!parsed) return false;
  return impl.navigation(*parsed);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& impl = *static_cast<Window::Impl*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return FALSE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      const char* address =
          webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      const bool allow = guarded([&] { return allowed(impl, address); });
      if (allow) return FALSE;
      impl.refused_address = address;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error,
                        gpointer data) {
  auto& impl = *static_cast<Window::Impl*>(data);
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
      address && impl.refused_address == address) {
    impl.refused_address.clear();
    return TRUE;  // refused at its response: the current page stays, no error page
  }
  const bool allow = guarded([&] { return allowed(impl, address); });
  // A refused navigation shows nothing; an allowed one that failed shows the engine's error page.
  return allow ? FALSE : TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace

void attach_navigation(Window::Impl& impl) {
  g_signal_connect(impl.view, "decide-policy", G_CALLBACK(on_decide_policy), &impl);
  g_signal_connect(impl.view, "load-failed", G_CALLBACK(on_load_failed), &impl);
  g_signal_connect(impl.view, "create", G_CALLBACK(on_create), &impl);
}

}  // namespace toolkit::webview::gtk
