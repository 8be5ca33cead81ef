// Permission requests of pages: every kind the engine asks about is refused, here and nowhere
// else. The application's own services (notifications, files, printers) go through its command
// bridge and its access check instead; nothing a page may ask the engine for is granted.
#include <glib.h>

#include <string>

#include "toolkit/guard/engine_guard_gtk.h"

namespace toolkit::guard {
namespace {

struct PermissionKind {
  GType (*type)();
  const char* name;
};

// Every kind of request WebKitGTK 2.50 makes, each refused.
constexpr PermissionKind kRefusedKinds[] = {
    {webkit_geolocation_permission_request_get_type, "geolocation"},
    {webkit_user_media_permission_request_get_type, "camera and microphone"},
    {webkit_notification_permission_request_get_type, "notifications"},
    {webkit_clipboard_permission_request_get_type, "clipboard"},
    {webkit_device_info_permission_request_get_type, "device information"},
    {webkit_pointer_lock_permission_request_get_type, "pointer lock"},
    {webkit_website_data_access_permission_request_get_type, "storage access"},
    {webkit_media_key_system_permission_request_get_type, "media keys"},
    {webkit_install_missing_media_plugins_permission_request_get_type, "media plug-ins"},
};

std::string kind_name(WebKitPermissionRequest* request) {
  for (const auto& kind : kRefusedKinds) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(request, kind.type())) {
      if (kind.type() == WEBKIT_TYPE_USER_MEDIA_PERMISSION_REQUEST &&
          webkit_user_media_permission_is_for_display_device(
              WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))) {
        return "screen capture";
      }
      return kind.name;
    }
  }
  return std::string("unknown (") + G_OBJECT_TYPE_NAME(request) + ")";
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  g_message("permission refused: %s", kind_name(request).c_str());
  webkit_permission_request_deny(request);
  return TRUE;
}

// navigator.permissions.query() hears "denied" for every permission, as the requests get.
gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
  webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

}  // namespace

void attach_permissions(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission_state), nullptr);
}

}  // namespace toolkit::guard
