/*
 * Creates one WebKit web context per application the first time it is asked for, and keeps it as
 * an application state so that later calls return the same context. The context stores its data
 * and cache in per-identifier folders under the user's data and cache directories. The asset
 * scheme holds only a weak reference to a token owned by that state.
 */
#include "toolkit/webview/web_context_gtk.h"

#include <glib.h>

#include <memory>
#include <string>

#include "toolkit/app/asset_scheme.h"
#include "toolkit/webview/gobject_ptr_gtk.h"

namespace toolkit::webview::gtk {
namespace {

struct SharedWebContext {
  ObjectRef<WebKitWebContext> context;
  // The asset scheme answers only while this lives; it dies with the application's states.
  std::shared_ptr<const void> alive = std::make_shared<int>(0);
};

// The identifier names the folder, or "toolkit-app" when it is empty. The g_build_filename result
// is copied into the returned string, then freed by the unique_ptr.
std::string data_folder(const gchar* base, const std::string& identifier) {
  std::unique_ptr<gchar, decltype(&g_free)> path(
      g_build_filename(base, identifier.empty() ? "toolkit-app" : identifier.c_str(), nullptr),
      &g_free);
  return path.get();
}

SharedWebContext make_context(const AppHandle& app) {
  const auto& identifier = app.config().identifier;
  const auto data = data_folder(g_get_user_data_dir(), identifier);
  const auto cache = data_folder(g_get_user_cache_dir(), identifier);
  auto manager = ObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  SharedWebContext shared;
  shared.context = ObjectRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  register_asset_scheme(shared.context.get(), app.app().context().assets.get(), shared.alive);
  return shared;
}

}  // namespace

WebKitWebContext* web_context(const AppHandle& app) {
  auto& states = app.app().states();
  // A context is made only when no SharedWebContext state exists yet, so every window of the
  // application shares one context and one data folder.
  if (!states.contains<SharedWebContext>()) app.manage(make_context(app));
  return app.state<SharedWebContext>().context.get();
}

}  // namespace toolkit::webview::gtk
