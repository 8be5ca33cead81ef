// The asset scheme: app://localhost/KEY answers with the asset stored under "/KEY".
#include <glib.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "toolkit/app/asset_scheme.h"
#include "toolkit/webview/content_type.h"
#include "toolkit/webview/gobject_ptr_gtk.h"
#include "toolkit/webview/web_context_gtk.h"

namespace toolkit::webview::gtk {
namespace {

struct SchemeSource {
  const AssetProvider* assets;
  std::weak_ptr<const void> alive;
};

using GCharPtr = std::unique_ptr<gchar, decltype(&g_free)>;

void respond(WebKitURISchemeRequest* request, unsigned status, const char* reason,
             const std::string& type, GBytes* body) {
  const auto size = static_cast<gint64>(g_bytes_get_size(body));
  auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
  auto response =
      ObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Without the header as well, fetch() sees no Content-Type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void not_found(WebKitURISchemeRequest* request, const std::string& what) {
  const std::string text = "not found: " + what;
  GBytes* body = g_bytes_new(text.data(), text.size());
  respond(request, 404, "Not Found", "text/plain; charset=utf-8", body);
  g_bytes_unref(body);
}

// The asset key of a request: its decoded path, "/index.html" for the bare root; nothing when the
// address is not on the asset host or its path does not decode.
std::optional<std::string> asset_key(const char* address) {
  GUri* parsed = g_uri_parse(address, G_URI_FLAGS_ENCODED_PATH, nullptr);
  if (!parsed) return std::nullopt;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(parsed, &g_uri_unref);
  const char* host = g_uri_get_host(uri.get());
  if (!host || std::string_view(host) != kAssetHost) return std::nullopt;
  GCharPtr path(g_uri_unescape_string(g_uri_get_path(uri.get()), nullptr), &g_free);
  if (!path) return std::nullopt;
  std::string key = path.get();
  if (key.empty() || key == "/") key = "/index.html";
  return key;
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* source = static_cast<const SchemeSource*>(data);
  const char* address = webkit_uri_scheme_request_get_uri(request);
  const auto key = asset_key(address);
  const auto alive = source->alive.lock();
  if (!key || !alive || !source->assets) return not_found(request, address);
  auto content = source->assets->lookup(*key);
  if (!content) return not_found(request, *key);
  GBytes* body = g_bytes_new(content->data(), content->size());
  respond(request, 200, "OK", content_type_for(*key), body);
  g_bytes_unref(body);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetProvider* assets,
                           std::weak_ptr<const void> alive) {
  const std::string scheme(kAssetScheme);
  auto* source = new SchemeSource{assets, std::move(alive)};
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), &serve, source,
      [](gpointer data) { delete static_cast<SchemeSource*>(data); });
  // Pages on it are secure contexts and may use CORS; only pages of the same scheme may show or
  // embed them, so remote pages cannot reach the application's own pages.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
}

}  // namespace toolkit::webview::gtk
