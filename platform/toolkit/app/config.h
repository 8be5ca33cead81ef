// The application's configuration as the framework reads it. Keys follow the configuration
// format's names (camelCase) in the JSON form (config_json.h); optional keys are std::optional.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "semver/semver.h"
#include "url/url.h"

namespace toolkit {

// Where a window's web view starts: an external address, held parsed, or a path within the
// embedded pages.
class WindowUrl {
 public:
  WindowUrl() = default;
  static WindowUrl external(url::Url address) { return WindowUrl(std::move(address)); }
  static WindowUrl app(std::string path) { return WindowUrl(std::move(path)); }

  bool is_external() const { return std::holds_alternative<url::Url>(target_); }
  // The external address; nullptr for an embedded path.
  const url::Url* address() const { return std::get_if<url::Url>(&target_); }
  // The external address's serialised text, or the embedded path.
  std::string_view text() const {
    return is_external() ? std::get<url::Url>(target_).href() : std::get<std::string>(target_);
  }
  bool operator==(const WindowUrl&) const = default;

 private:
  explicit WindowUrl(url::Url address) : target_(std::move(address)) {}
  explicit WindowUrl(std::string path) : target_(std::move(path)) {}

  std::variant<url::Url, std::string> target_ = std::string("index.html");
};

struct Margin {
  double width = 0;
  double height = 0;
  bool operator==(const Margin&) const = default;
};
// `preventOverflow`: a switch, or a margin to keep free.
using PreventOverflow = std::variant<bool, Margin>;

enum class Theme { kLight, kDark };
enum class TitleBarStyle { kVisible, kTransparent, kOverlay };
enum class BackgroundThrottling { kDisabled, kSuspend, kThrottle };
enum class ScrollBarStyle { kDefault, kFluentOverlay };

struct Position {
  double x = 0;
  double y = 0;
  bool operator==(const Position&) const = default;
};

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Color&) const = default;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
  bool operator==(const WindowEffects&) const = default;
};

// The configuration record of one window, keys in the order the configuration format declares
// them, each with the value the format gives an absent key.
struct WindowEntry {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Toolkit App";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::kVisible;
  std::optional<Position> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::kDefault;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  bool operator==(const WindowEntry&) const = default;
};

// The packaging section: how installers are made.
struct BundleSettings {
  bool active = false;
  std::vector<std::string> targets;
  std::string publisher;
  std::string category;
  std::string short_description;
  std::string copyright;
  std::vector<std::string> icons;
  // Windows installer: per-user or per-machine install, the installer's languages.
  std::string windows_install_mode;
  std::vector<std::string> windows_installer_languages;
};

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowEntry> window_entries;
  // The development server's address, held parsed.
  std::optional<url::Url> dev_url;
  std::optional<std::string> frontend_dist;
  BundleSettings bundle;
  // Freezes Object.prototype in every page when set.
  bool freeze_prototype = false;
  // Per-plugin settings: plugin identifier -> JSON value, ordered by identifier.
  std::map<std::string, nlohmann::ordered_json> plugins;
};

struct PackageDetails {
  std::string name;
  semver::Version version;
  std::string authors;
  std::string description;
  std::string package_name;
};

}  // namespace toolkit
