/*
 * Checks a window entry into a WindowBuilder; build() then settles the developer-tools choice and
 * asks the backend for the window. The window is recorded twice: in the application's window list,
 * which owns it, and in a label-keyed registry of weak pointers kept as an application state,
 * which find_window() reads. Labels are checked for being empty or taken both when the builder is
 * made and again at build time.
 */
#include "toolkit/webview/window_builder.h"

#include <map>

#include "toolkit/app/asset_scheme.h"
#include "toolkit/webview/backend.h"

namespace toolkit::webview {
namespace {

// The application's windows by label, as the handles that find_window() gives out.
struct WindowRegistry {
  std::map<std::string, std::weak_ptr<Window::Impl>> windows;
};

WindowRegistry& registry(const AppHandle& app) {
  app.manage(WindowRegistry{});
  return app.state<WindowRegistry>();
}

std::expected<std::string, std::string> start_address(const WindowUrl& url) {
  if (url.kind == WindowUrl::Kind::kExternal) {
    // An external URL must parse; the window opens its serialized href, not the text as written.
    auto parsed = url::parse(url.text);
    if (!parsed) {
      return std::unexpected("invalid window url `" + url.text +
                             "`: " + std::string(parsed.error().reason()));
    }
    return std::string(parsed->href());
  }
  std::string_view path = url.text;
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/" + std::string(path);
}

}  // namespace

bool default_devtools() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

std::expected<WindowBuilder, std::string> WindowBuilder::from_entry(AppHandle app,
                                                                    WindowEntry entry) {
  if (entry.label.empty()) return std::unexpected("a window label must not be empty");
  if (app.app().has_window(entry.label)) {
    return std::unexpected("a window with the label `" + entry.label + "` already exists");
  }
  auto address = start_address(entry.url);
  if (!address) return std::unexpected(address.error());
  WindowOptions options{.entry = std::move(entry),
                        .start_address = std::move(*address),
                        .devtools = false,
                        .navigation = nullptr};
  return WindowBuilder(std::move(app), std::move(options));
}

WindowBuilder& WindowBuilder::devtools(bool enabled) {
  devtools_ = enabled;
  return *this;
}

WindowBuilder& WindowBuilder::navigation_handler(NavigationHandler handler) {
  options_.navigation = std::move(handler);
  return *this;
}

std::expected<Window, std::string> WindowBuilder::build() && {
  // Checked again: another window may have taken the label since from_entry().
  const std::string label = options_.entry.label;
  if (app_.app().has_window(label)) {
    return std::unexpected("a window with the label `" + label + "` already exists");
  }
  // The precedence is the builder's devtools() call, then the entry's devtools, then the
  // build-type default. For example, an entry with devtools false and no builder call gives false
  // even in a debug build. The false set in from_entry() is always overwritten here.
  options_.devtools = devtools_.value_or(options_.entry.devtools.value_or(default_devtools()));
  auto impl = backend::build_window(app_, std::move(options_));
  if (!impl) return std::unexpected(impl.error());
  // insert_or_assign replaces an expired entry left by a closed window with the same label.
  registry(app_).windows.insert_or_assign(label, *impl);
  app_.app().add_window(label, *impl);
  return Window(*impl, label);
}

std::optional<Window> find_window(const AppHandle& app, const std::string& label) {
  auto& windows = registry(app).windows;
  auto it = windows.find(label);
  // Entries of closed windows are never erased; an expired one counts as absent.
  if (it == windows.end() || it->second.expired()) return std::nullopt;
  return Window(it->second, label);
}

}  // namespace toolkit::webview
