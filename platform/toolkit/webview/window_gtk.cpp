// The GTK 3 + WebKitGTK backend: a GtkWindow with one WebKitWebView, made from a window entry.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <climits>

#include "toolkit/app/main_loop.h"
#include "toolkit/app/window_factory.h"
#include "toolkit/webview/backend.h"
#include "toolkit/webview/gobject_ptr_gtk.h"
#include "toolkit/webview/web_context_gtk.h"
#include "toolkit/webview/window_impl_gtk.h"

namespace toolkit::webview {
namespace {

// Clamps a configured size to a non-negative int. NaN, zero and negatives give 0, since !(value >
// 0) is also true for NaN. Values at or above INT_MAX give INT_MAX, and others are truncated:
// 799.9 gives 799.
int pixels(double value) {
  if (!(value > 0)) return 0;
  return value >= INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Sizes: the initial size, the minimum and maximum sizes (a missing dimension leaves that side
// free), the position or centring.
void apply_geometry(GtkWindow* window, const WindowEntry& entry) {
  // A zero, negative or NaN width or height still gives a 1x1 default size.
  gtk_window_set_default_size(window, std::max(1, pixels(entry.width)),
                              std::max(1, pixels(entry.height)));
  GdkGeometry geometry{};
  int hints = 0;
  // Either dimension is enough to set a minimum; the missing one becomes 0, which leaves that side
  // free.
  if (entry.min_width || entry.min_height) {
    geometry.min_width = pixels(entry.min_width.value_or(0));
    geometry.min_height = pixels(entry.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (entry.max_width || entry.max_height) {
    // X11 sizes are 16-bit.
    geometry.max_width = entry.max_width ? pixels(*entry.max_width) : SHRT_MAX;
    geometry.max_height = entry.max_height ? pixels(*entry.max_height) : SHRT_MAX;
    hints |= GDK_HINT_MAX_SIZE;
  }
  // Hints are passed only when a minimum or maximum was configured.
  if (hints) {
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  // A position needs both x and y; with only one, centring applies if requested, else the window
  // manager places the window.
  if (entry.x && entry.y) {
    gtk_window_move(window, pixels(*entry.x), pixels(*entry.y));
  } else if (entry.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
}

void apply_flags(GtkWindow* window, const WindowEntry& entry) {
  gtk_window_set_title(window, entry.title.c_str());
  gtk_window_set_resizable(window, entry.resizable);
  gtk_window_set_deletable(window, entry.closable);
  gtk_window_set_decorated(window, entry.decorations);
  gtk_window_set_keep_above(window, entry.always_on_top);
  // Keep-below is dropped when keep-above is also requested, so always_on_top wins.
  gtk_window_set_keep_below(window, entry.always_on_bottom && !entry.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, entry.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, entry.skip_taskbar);
  gtk_window_set_focus_on_map(window, entry.focus);
  gtk_window_set_accept_focus(window, entry.focusable);
  if (entry.visible_on_all_workspaces) gtk_window_stick(window);
  if (entry.maximized) gtk_window_maximize(window);
  if (entry.fullscreen) gtk_window_fullscreen(window);
  if (entry.theme) {
    // The dark-theme preference goes to the default GtkSettings, so it affects every window of the
    // process, not only this one.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *entry.theme == Theme::kDark, nullptr);
  }
  if (entry.transparent) {
    GdkScreen* screen = gtk_window_get_screen(window);
    // Without an RGBA visual the window keeps its default visual but is still made app-paintable.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(GTK_WIDGET(window), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
}

// The window manager's functions: only those the entry allows (applied once the window exists
// on the display).
void on_realize(GtkWidget* widget, gpointer data) {
  // data is the Impl that build_window connected; its entry outlives the handler.
  const auto& entry = *static_cast<const Window::Impl*>(data)->entry;
  // With every function allowed, the window manager's defaults stay untouched.
  if (entry.resizable && entry.maximizable && entry.minimizable && entry.closable) return;
  int functions = GDK_FUNC_MOVE;
  if (entry.resizable) functions |= GDK_FUNC_RESIZE;
  // Maximize is offered only to windows that are also resizable.
  if (entry.maximizable && entry.resizable) functions |= GDK_FUNC_MAXIMIZE;
  if (entry.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (entry.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

void apply_icon(GtkWindow* window, const std::optional<Image>& icon) {
  // No icon is set for an empty image or a buffer shorter than width*4*height bytes; a 16x16 icon
  // needs 1024 bytes.
  if (!icon || icon->width == 0 || icon->height == 0) return;
  const std::size_t stride = std::size_t{icon->width} * 4;
  if (icon->rgba.size() < stride * icon->height) return;
  // The pixels are constant program data: no copy.
  GBytes* bytes = g_bytes_new_static(icon->rgba.data(), stride * icon->height);
  auto pixbuf = gtk::ObjectRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                static_cast<int>(icon->height), static_cast<int>(stride)));
  // The pixbuf keeps its own reference to the bytes, so dropping this one leaves the pixels in
  // use.
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf.get());
}

WebKitSettings* make_settings(const WindowEntry& entry, bool devtools) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, devtools);
  webkit_settings_set_enable_javascript(settings, !entry.javascript_disabled);
  // Pages can never open windows from script on their own.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (entry.user_agent) webkit_settings_set_user_agent(settings, entry.user_agent->c_str());
  return settings;
}

void apply_background(WebKitWebView* view, const WindowEntry& entry) {
  // White is only a starting value: the view's background changes only when a colour or
  // transparency is configured. Transparency forces alpha 0 even over a configured colour. For
  // example, {255, 0, 0, 128} gives (1, 0, 0, about 0.5).
  GdkRGBA color{1, 1, 1, 1};
  if (entry.background_color) {
    const auto& c = *entry.background_color;
    color = {c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
  }
  if (entry.transparent) color.alpha = 0;
  if (entry.background_color || entry.transparent) {
    webkit_web_view_set_background_color(view, &color);
  }
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  const auto& impl = *static_cast<const Window::Impl*>(data);
  // A window that may not be closed refuses the window manager's close request too.
  return impl.entry->closable ? FALSE : TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  // destroyed() may end in the Impl itself being released, so nothing touches data after it.
  guarded([&] { static_cast<Window::Impl*>(data)->destroyed(); });
}

}  // namespace

// Runs when the application releases the Impl while the window still exists. Handlers are
// disconnected first, so the destroy signal raised by gtk_widget_destroy does not call destroyed()
// on an object being torn down. window is nulled before the widget goes.
Window::Impl::~Impl() {
  if (!window) return;
  disconnect();
  gtk_widget_destroy(GTK_WIDGET(std::exchange(window, nullptr)));
}

// Removes the handlers connected with this Impl as data on all three objects. It is called only
// while window is set, and build_window sets content and view before window.
void Window::Impl::disconnect() {
  g_signal_handlers_disconnect_by_data(window, this);
  g_signal_handlers_disconnect_by_data(view, this);
  g_signal_handlers_disconnect_by_data(content, this);
}

// Clearing the pointers makes a later ~Impl skip destruction, since GTK is already destroying the
// window.
void Window::Impl::destroyed() {
  disconnect();
  window = nullptr;
  view = nullptr;
  content = nullptr;
  // May destroy this object.
  app.app().remove_window(label);
}

void Window::close() const {
  // gtk_window_close acts like the close button, so a window that is not closable refuses it
  // through on_delete.
  if (auto impl = impl_.lock(); impl && impl->window) gtk_window_close(impl->window);
}

void* Window::native_window() const {
  auto impl = impl_.lock();
  return impl ? impl->window : nullptr;
}

void* Window::native_webview() const {
  auto impl = impl_.lock();
  return impl ? impl->view : nullptr;
}

namespace backend {

std::expected<std::shared_ptr<Window::Impl>, std::string> build_window(const AppHandle& app,
                                                                       WindowOptions options) {
  // The shared context is fetched, and created on first use, before the view that needs it.
  WebKitWebContext* context = gtk::web_context(app);
  auto impl =
      std::make_shared<Window::Impl>(app, options.entry.label, std::move(options.navigation));
  // The entry moves to the heap, owned by the Impl; the reference below and the signal handlers
  // read it there.
  impl->entry = std::make_unique<const WindowEntry>(std::move(options.entry));
  const WindowEntry& entry = *impl->entry;

  // The content manager exists before the view so that attach_bridge can register on it. The local
  // reference is dropped on return, leaving the view's.
  auto content = gtk::ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  impl->content = content.get();
  gtk::attach_bridge(*impl);

  auto settings = gtk::ObjectRef<WebKitSettings>::adopt(make_settings(entry, options.devtools));
  // The view starts as a floating widget that the window takes over at gtk_container_add.
  impl->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(),
      "settings", settings.get(), "is-ephemeral", entry.incognito, nullptr));
  apply_background(impl->view, entry);
  gtk::attach_navigation(*impl);

  impl->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_geometry(impl->window, entry);
  apply_flags(impl->window, entry);
  apply_icon(impl->window, app.app().context().default_window_icon);
  // A parent label naming no live window is ignored; the window is then simply not transient.
  if (entry.parent) {
    if (auto parent = find_window(app, *entry.parent)) {
      gtk_window_set_transient_for(impl->window, static_cast<GtkWindow*>(parent->native_window()));
    }
  }
  // Handlers get the raw Impl pointer; disconnect() removes them before it goes away.
  g_signal_connect(impl->window, "realize", G_CALLBACK(on_realize), impl.get());
  g_signal_connect(impl->window, "delete-event", G_CALLBACK(on_delete), impl.get());
  g_signal_connect(impl->window, "destroy", G_CALLBACK(on_destroy), impl.get());

  gtk_container_add(GTK_CONTAINER(impl->window), GTK_WIDGET(impl->view));
  gtk_widget_show(GTK_WIDGET(impl->view));
  // The view is always shown; the window only when the entry is visible, and the page loads either
  // way.
  if (entry.visible) gtk_widget_show(GTK_WIDGET(impl->window));
  webkit_web_view_load_uri(impl->view, options.start_address.c_str());
  return impl;
}

}  // namespace backend

namespace {

// Windows for the entries with `create` set come from here once this backend is linked in.
const bool factory_installed = [] {
  set_window_factory(
      [](AppHandle& app, const WindowEntry& entry) -> std::expected<void, std::string> {
        // The Window handle is dropped, since the application owns the window through
        // add_window(). Errors from either step come back as strings.
        auto builder = WindowBuilder::from_entry(app, entry);
        if (!builder) return std::unexpected(builder.error());
        auto window = std::move(*builder).build();
        if (!window) return std::unexpected(window.error());
        return {};
      });
  return true;
}();

}  // namespace
}  // namespace toolkit::webview
