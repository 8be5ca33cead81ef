// Windows with a web view, built from a window entry of the configuration.
//
// The neutral half of the window backend: the builder checks and keeps what a window is made of,
// and one backend (window_gtk.cpp today, a WebView2 one on Windows later) makes it real. Every
// function here runs on the main thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/app/app.h"
#include "toolkit/app/config.h"
#include "url/url.h"

namespace toolkit::webview {

// Decides a navigation of a window's main frame: true lets it proceed, false refuses it (the page
// stays). Asked with the parsed target address of every navigation of the top-level document; a
// sub-frame's own navigations are not asked about. Runs on the main thread.
using NavigationHandler = std::function<bool(const url::Url& target)>;

// What the backend builds a window from.
struct WindowOptions {
  WindowEntry entry;
  // The address the web view opens: the entry's external URL, or its path under the asset scheme.
  std::string start_address;
  bool devtools = false;
  NavigationHandler navigation;
};

// A built window, owned by the application. The handle does not keep the window alive: once the
// window is closed, close() does nothing and alive() is false.
class Window {
 public:
  class Impl;
  explicit Window(std::weak_ptr<Impl> impl, std::string label)
      : impl_(std::move(impl)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  bool alive() const { return !impl_.expired(); }
  // Closes the window as its close button would; the application ends with its last window.
  void close() const;
  // The backend's native handles, for backend-specific code and tests (GTK: GtkWindow* and
  // WebKitWebView*); null when the window is gone.
  void* native_window() const;
  void* native_webview() const;

 private:
  std::weak_ptr<Impl> impl_;
  std::string label_;
};

class WindowBuilder {
 public:
  // Fails when the entry cannot become a window: an empty label, a label already in use, or a
  // start address that is not a URL.
  static std::expected<WindowBuilder, std::string> from_entry(AppHandle app, WindowEntry entry);

  // Switches the web view's developer tools on or off; when never called, the entry's `devtools`
  // applies, and without that the default: on in debug builds, off otherwise.
  WindowBuilder& devtools(bool enabled);
  // Attaches the navigation handler, replacing any handler attached before. Without one every
  // navigation proceeds.
  WindowBuilder& navigation_handler(NavigationHandler handler);

  // Builds and shows the window and hands it to the application, which owns it from then on.
  std::expected<Window, std::string> build() &&;

 private:
  WindowBuilder(AppHandle app, WindowOptions options)
      : app_(std::move(app)), options_(std::move(options)) {}

  AppHandle app_;
  WindowOptions options_;
  std::optional<bool> devtools_;
};

// The default for developer tools when neither the builder nor the entry sets it.
bool default_devtools();

// The window with `label`, or nothing when the application has none of that label.
std::optional<Window> find_window(const AppHandle& app, const std::string& label);

}  // namespace toolkit::webview
