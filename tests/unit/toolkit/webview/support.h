// Helpers for tests that run real windows and web views on the test's display.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "toolkit/acl/capability.h"
#include "toolkit/app/app.h"
#include "toolkit/app/builder.h"

namespace support {

// Assets from a map of key → text.
class MapAssets final : public toolkit::AssetProvider {
 public:
  explicit MapAssets(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {}
  void prepare() override {}
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries() const override;
  std::vector<std::string> policy_hashes(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string> pages_;
};

// A context with the given pages and capability, the identifier "test.toolkit.app", the product
// name "Test" and a 2x2 window icon.
toolkit::AppContext context_with(std::map<std::string, std::string> pages,
                                 toolkit::acl::AppCapability capability = {});

// A capability that grants `commands` to the application's own pages in every window.
toolkit::acl::AppCapability local_grants(std::initializer_list<const char*> commands);

// What the probe plugin was called with.
struct ProbeCall {
  std::string window_label;
  std::string webview_label;
  std::string url;  // the calling frame's own address
  std::string command;
  nlohmann::json args;
};

// The plugin "probe": `echo` answers with its arguments, `fail` rejects with "refused by the
// test", `reject` rejects with its `text` argument, `later` answers from another thread. Every
// call is recorded in `calls`.
toolkit::Plugin probe_plugin(std::vector<ProbeCall>& calls);
inline constexpr std::initializer_list<const char*> kProbeCommands = {
    "plugin:probe|echo", "plugin:probe|fail", "plugin:probe|later"};

// The 2x2 RGBA pixels of that icon.
const std::vector<std::uint8_t>& test_icon_pixels();

// Runs the main loop until `done` holds; false when `limit` passed first.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs the main loop until the view's current load has finished, successfully or not (false when
// `limit` passed first). Call it right after starting the load, before the loop runs again.
bool wait_loaded(WebKitWebView* view, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs `body` as the body of an async function in the page's main frame and gives its result as
// JSON (or {"error": text} when it threw).
nlohmann::json run_js(WebKitWebView* view, const std::string& body);

// The application's top-level GTK windows that are shown.
int visible_toplevels();

// The window's size hints as the X server has them (WM_NORMAL_HINTS).
struct SizeHints {
  std::optional<std::pair<int, int>> min;
  std::optional<std::pair<int, int>> max;
};
SizeHints size_hints(GtkWindow* window);

// Which mouse button and keys a click uses.
struct ClickOptions {
  unsigned button = 1;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
};

// Clicks the middle of the element that `element_js` (an expression in the main frame) names,
// through the X server's test extension, as a user would.
void click_element(WebKitWebView* view, const std::string& element_js, ClickOptions options = {});

}  // namespace support
