/*
 * Implements the webview test helpers: an in-memory asset provider and an app context built around
 * it, grants for local pages, the recording probe plugin, and waits that drive the GLib main loop.
 * spin_until underlies every wait. wait_loaded and run_js connect a callback and then spin until
 * it has fired, so replies are handled on the test's thread. The X11 part reads a window's size
 * hints and fakes pointer and key events through the XTest extension. It places a click from the
 * element's page rectangle plus the view's screen origin.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <thread>

// After gtest: X11's macros (None, Bool, ...) collide with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace support {

// Keys must match exactly, leading slash included, as with "/index.html"; the text is copied into
// fresh bytes on every lookup.
std::optional<std::vector<std::uint8_t>> MapAssets::lookup(std::string_view key) const {
  auto it = pages_.find(std::string(key));
  if (it == pages_.end()) return std::nullopt;
  return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
}

// Comes out in key order, since pages_ is a std::map.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> MapAssets::entries() const {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> result;
  for (const auto& [key, value] : pages_) {
    result.emplace_back(key, std::vector<std::uint8_t>(value.begin(), value.end()));
  }
  return result;
}

// Sixteen bytes: four pixels of four channels each, the 2x2 RGBA image that context_with uses as
// the default window icon.
const std::vector<std::uint8_t>& test_icon_pixels() {
  static const std::vector<std::uint8_t> pixels{255, 0, 0,   255, 0,   255, 0,   255,
                                                0,   0, 255, 255, 255, 255, 255, 0};
  return pixels;
}

toolkit::AppContext context_with(std::map<std::string, std::string> pages,
                                 toolkit::acl::AppCapability capability) {
  // Configuration starts empty; only the product name and identifier are filled in below.
  toolkit::AppContext context{
      .configuration = {},
      .package_details = {},
      .application_icon = std::nullopt,
      .default_window_icon = toolkit::Image{test_icon_pixels(), 2, 2},
      .access_authority = toolkit::acl::RuntimeAuthority({}, std::move(capability)),
      .assets = std::make_unique<MapAssets>(std::move(pages)),
      .page_scripts = std::nullopt};
  // Dialogs from pages that give no title show this name, as the alert test expects.
  context.configuration.product_name = "Test";
  context.configuration.identifier = "test.toolkit.app";
  return context;
}

toolkit::acl::AppCapability local_grants(std::initializer_list<const char*> commands) {
  toolkit::acl::AppCapability capability;
  for (const char* command : commands) {
    // Each command gets one grant for local pages, whose window pattern "*" matches every window
    // label.
    toolkit::acl::CommandGrant grant{.origin = toolkit::acl::LocalOrigin{}};
    grant.window_patterns.push_back(*url::Glob::compile("*"));
    capability.command_grants[command].push_back(std::move(grant));
  }
  return capability;
}

toolkit::Plugin probe_plugin(std::vector<ProbeCall>& calls) {
  // Records the caller's labels, address, command and arguments. A payload that is not JSON is
  // recorded and returned as null JSON.
  auto record = [&calls](toolkit::ipc::Invoke& call) {
    const auto* args = std::get_if<nlohmann::json>(&call.payload);
    calls.push_back({call.source.window_label, call.source.webview_label, call.source.url,
                     call.command, args ? *args : nlohmann::json()});
    return args ? *args : nlohmann::json();
  };
  return *toolkit::PluginBuilder("probe")
              .command("echo",
                       [record](toolkit::AppHandle&, toolkit::ipc::Invoke call) {
                         call.responder.resolve(record(call));
                       })
              .command("fail",
                       [record](toolkit::AppHandle&, toolkit::ipc::Invoke call) {
                         record(call);
                         call.responder.reject("refused by the test");
                       })
              .command("reject",
                       [record](toolkit::AppHandle&, toolkit::ipc::Invoke call) {
                         // Rejects with the text of the `text` argument, whatever it holds.
                         auto args = record(call);
                         // A missing `text`, or arguments that are not an object, give an empty
                         // rejection text.
                         call.responder.reject(args.is_object() ? args.value("text", "")
                                                                : std::string());
                       })
              .command("later",
                       [record](toolkit::AppHandle&, toolkit::ipc::Invoke call) {
                         record(call);
                         // The responder moves to a new thread that resolves it; join makes the
                         // reply complete before the handler returns.
                         std::thread([responder = std::move(call.responder)]() mutable {
                           responder.resolve("from another thread");
                         }).join();
                       })
              .build();
}

// Checks `done` before each loop turn, so a condition already true returns at once without running
// the loop. Each turn handles at most one ready source without blocking. When none was ready, it
// sleeps 1 ms instead of busy-waiting. Returns false only once the deadline has passed with `done`
// still false.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

bool wait_loaded(WebKitWebView* view, std::chrono::milliseconds limit) {
  bool finished = false;
  const gulong handler = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
      }),
      &finished);
  const bool done = spin_until([&] { return finished; }, limit);
  // Disconnected before returning, so a later load cannot write into this call's `finished`.
  g_signal_handler_disconnect(view, handler);
  return done;
}

nlohmann::json run_js(WebKitWebView* view, const std::string& body) {
  struct Result {
    bool done = false;
    nlohmann::json value;
  } result;
  // The -1 length means the body is NUL-terminated. No arguments, script world, source address or
  // cancellable are passed. The callback fills `result` through the data pointer.
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* async, gpointer data) {
        auto& out = *static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(object), async, &error);
        if (error) {
          // A thrown error becomes {"error": message}, the form support.h describes.
          out.value = {{"error", error->message}};
          g_error_free(error);
        } else {
          char* json = jsc_value_to_json(value, 0);
          // jsc_value_to_json gives no text for a value JSON cannot hold, and that becomes null.
          // parse runs without exceptions, so unparsable text yields a discarded value rather than
          // throwing.
          out.value = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
          g_free(json);
          g_object_unref(value);
        }
        out.done = true;
      },
      &result);
  // Waits the default 20 s; on timeout the value is left null.
  if (!spin_until([&] { return result.done; })) {
    ADD_FAILURE() << "script did not finish: " << body;
  }
  return result.value;
}

int visible_toplevels() {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    auto* window = GTK_WINDOW(l->data);
    // Counts only visible windows of type TOPLEVEL, leaving out popups such as menus.
    if (gtk_widget_get_visible(GTK_WIDGET(window)) &&
        gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
      ++count;
    }
  }
  g_list_free(windows);
  return count;
}

SizeHints size_hints(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  XSizeHints hints{};
  long supplied = 0;
  SizeHints result;
  // Without a GdkWindow, as before the window is realized, or when no hints are set, both bounds
  // stay empty.
  if (!gdk ||
      !XGetWMNormalHints(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &hints, &supplied)) {
    return result;
  }
  // Each bound is reported only when its flag says it was set.
  if (hints.flags & PMinSize) result.min = std::make_pair(hints.min_width, hints.min_height);
  if (hints.flags & PMaxSize) result.max = std::make_pair(hints.max_width, hints.max_height);
  return result;
}

void click_element(WebKitWebView* view, const std::string& element_js, ClickOptions options) {
  // The element's centre in page pixels relative to the viewport, rounded to whole pixels.
  const auto middle =
      run_js(view, "const r = (" + element_js +
                       ").getBoundingClientRect(); "
                       "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(view));
  int x = 0, y = 0;
  // The view's origin on screen, to which the centre is added without any scaling.
  gdk_window_get_origin(gdk, &x, &y);
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  std::vector<KeyCode> keys;
  if (options.ctrl) keys.push_back(XKeysymToKeycode(display, XK_Control_L));
  if (options.shift) keys.push_back(XKeysymToKeycode(display, XK_Shift_L));
  if (options.alt) keys.push_back(XKeysymToKeycode(display, XK_Alt_L));
  if (options.meta) keys.push_back(XKeysymToKeycode(display, XK_Super_L));
  // Screen -1 means the current screen. The pointer moves first so the press lands on the element.
  XTestFakeMotionEvent(display, -1, x + middle[0].get<int>(), y + middle[1].get<int>(),
                       CurrentTime);
  // Modifiers are pressed before the button and released after it, so the page sees them held
  // during the click.
  for (auto key : keys) XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeButtonEvent(display, options.button, True, CurrentTime);
  XTestFakeButtonEvent(display, options.button, False, CurrentTime);
  for (auto key : keys) XTestFakeKeyEvent(display, key, False, CurrentTime);
  // Flushing sends the events but does not wait for the page to receive them; callers wait
  // themselves, as the plugin test does with its press counter.
  XFlush(display);
}

}  // namespace support
