// The GTK window behind a Window handle: a GtkWindow holding one WebKitWebView.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "toolkit/webview/window_builder.h"

namespace toolkit::webview {

class Window::Impl {
 public:
  Impl(AppHandle app, std::string label, NavigationHandler navigation)
      : app(std::move(app)), label(std::move(label)), navigation(std::move(navigation)) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  // Destroys the window when it still exists (the application let go of it first).
  ~Impl();

  // Called from the window's "destroy" signal: forgets the native objects and hands the window
  // back to the application, which may destroy this object before the call returns.
  void destroyed();

  AppHandle app;
  const std::string label;
  const NavigationHandler navigation;
  std::unique_ptr<const WindowEntry> entry;
  GtkWindow* window = nullptr;                  // owned: destroyed with this object
  WebKitWebView* view = nullptr;                // owned by the window
  WebKitUserContentManager* content = nullptr;  // owned by the view
  // The last main-frame address refused when its response arrived: WebKit then reports that
  // load as interrupted, which is no new navigation.
  std::string refused_address;

 private:
  void disconnect();
};

namespace gtk {

// Hooks `impl.navigation` to the view: asked for main-frame navigations only, refused ones never
// replace the page, and no navigation ever opens a second window.
void attach_navigation(Window::Impl& impl);

// Injects the command bridge and the page scripts into every frame and answers the bridge's
// messages through ipc::handle_message.
void attach_bridge(Window::Impl& impl);

}  // namespace gtk
}  // namespace toolkit::webview
