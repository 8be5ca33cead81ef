/*
 * Converts the application's configuration records into nlohmann ordered_json, which keeps keys in
 * insertion order, so each object's keys appear exactly in the order written here. The
 * to_json_value overloads turn single value types into JSON values. The to_json overloads build
 * whole records from them. optional_json sits between the two: it maps an empty optional to null
 * and sends a present value to the matching to_json_value overload. to_json(AppConfiguration)
 * nests the window entries, the bundle settings and the plugins into one document.
 */
#include "toolkit/app/config_json.h"

namespace toolkit {
namespace {

using Json = nlohmann::ordered_json;

// An empty optional becomes JSON null, so its key is still written rather than left out. A present
// value goes through the to_json_value overload for T, so every T wrapped in an optional below
// needs one.
template <class T>
Json optional_json(const std::optional<T>& value) {
  if (!value) return nullptr;
  return to_json_value(*value);
}

}  // namespace

Json to_json_value(const std::string& text) {
  return text;
}
Json to_json_value(double number) {
  return number;
}
Json to_json_value(bool flag) {
  return flag;
}
Json to_json_value(const Margin& margin) {
  return {{"width", margin.width}, {"height", margin.height}};
}
Json to_json_value(const PreventOverflow& value) {
  // PreventOverflow holds either a bool or a Margin. true or false stays a JSON boolean, and a
  // Margin becomes an object with width and height.
  return std::holds_alternative<bool>(value) ? Json(std::get<bool>(value))
                                             : to_json_value(std::get<Margin>(value));
}
Json to_json_value(Theme theme) {
  // Any value other than kLight is written as "Dark".
  return theme == Theme::kLight ? "Light" : "Dark";
}
Json to_json_value(TitleBarStyle style) {
  switch (style) {
    case TitleBarStyle::kVisible:
      return "Visible";
    case TitleBarStyle::kTransparent:
      return "Transparent";
    case TitleBarStyle::kOverlay:
      return "Overlay";
  }
  // Reached only for a value outside the listed enumerators, which is then written as null.
  return nullptr;
}
Json to_json_value(BackgroundThrottling mode) {
  switch (mode) {
    case BackgroundThrottling::kDisabled:
      return "disabled";
    case BackgroundThrottling::kSuspend:
      return "suspend";
    case BackgroundThrottling::kThrottle:
      return "throttle";
  }
  // As above, a value outside the three listed enumerators becomes null.
  return nullptr;
}
Json to_json_value(ScrollBarStyle style) {
  // Any style other than kDefault is written as "fluentOverlay".
  return style == ScrollBarStyle::kDefault ? "default" : "fluentOverlay";
}
Json to_json_value(const Position& position) {
  return {{"x", position.x}, {"y", position.y}};
}
Json to_json_value(const Color& color) {
  // The colour becomes a four-element array in red, green, blue, alpha order; for example,
  // components 255, 0, 0, 255 give [255,0,0,255].
  return Json::array({color.red, color.green, color.blue, color.alpha});
}
Json to_json_value(const WindowEffects& effects) {
  return {{"effects", effects.effects},
          {"state", optional_json(effects.state)},
          {"radius", optional_json(effects.radius)},
          {"color", optional_json(effects.color)}};
}
// The 16 bytes become a JSON array of 16 numbers, not a string.
Json to_json_value(const std::array<std::uint8_t, 16>& bytes) {
  return bytes;
}
Json to_json_value(const WindowUrl& url) {
  // The result is a one-key object whose key tells the kind: an external URL gives {"external":
  // text} and any other gives {"app": text}.
  return {{url.is_external() ? "external" : "app", url.text()}};
}

// Every field is written, with empty optionals as null rather than omitted, so each entry always
// has the same set of keys in this order.
Json to_json(const WindowEntry& e) {
  return {
      {"label", e.label},
      {"create", e.create},
      {"url", to_json_value(e.url)},
      {"userAgent", optional_json(e.user_agent)},
      {"dragDropEnabled", e.drag_drop_enabled},
      {"center", e.center},
      {"x", optional_json(e.x)},
      {"y", optional_json(e.y)},
      {"width", e.width},
      {"height", e.height},
      {"minWidth", optional_json(e.min_width)},
      {"minHeight", optional_json(e.min_height)},
      {"maxWidth", optional_json(e.max_width)},
      {"maxHeight", optional_json(e.max_height)},
      {"preventOverflow", optional_json(e.prevent_overflow)},
      {"resizable", e.resizable},
      {"maximizable", e.maximizable},
      {"minimizable", e.minimizable},
      {"closable", e.closable},
      {"title", e.title},
      {"fullscreen", e.fullscreen},
      {"focus", e.focus},
      {"focusable", e.focusable},
      {"transparent", e.transparent},
      {"maximized", e.maximized},
      {"visible", e.visible},
      {"decorations", e.decorations},
      {"alwaysOnBottom", e.always_on_bottom},
      {"alwaysOnTop", e.always_on_top},
      {"visibleOnAllWorkspaces", e.visible_on_all_workspaces},
      {"contentProtected", e.content_protected},
      {"skipTaskbar", e.skip_taskbar},
      {"windowClassname", optional_json(e.window_classname)},
      {"theme", optional_json(e.theme)},
      {"titleBarStyle", to_json_value(e.title_bar_style)},
      {"trafficLightPosition", optional_json(e.traffic_light_position)},
      {"hiddenTitle", e.hidden_title},
      {"acceptFirstMouse", e.accept_first_mouse},
      {"tabbingIdentifier", optional_json(e.tabbing_identifier)},
      {"additionalBrowserArgs", optional_json(e.additional_browser_args)},
      {"shadow", e.shadow},
      {"windowEffects", optional_json(e.window_effects)},
      {"incognito", e.incognito},
      {"parent", optional_json(e.parent)},
      {"proxyUrl", optional_json(e.proxy_url)},
      {"zoomHotkeysEnabled", e.zoom_hotkeys_enabled},
      {"browserExtensionsEnabled", e.browser_extensions_enabled},
      {"useHttpsScheme", e.use_https_scheme},
      {"devtools", optional_json(e.devtools)},
      {"backgroundColor", optional_json(e.background_color)},
      {"backgroundThrottling", optional_json(e.background_throttling)},
      {"javascriptDisabled", e.javascript_disabled},
      {"allowLinkPreview", e.allow_link_preview},
      {"disableInputAccessoryView", e.disable_input_accessory_view},
      {"dataDirectory", optional_json(e.data_directory)},
      {"dataStoreIdentifier", optional_json(e.data_store_identifier)},
      {"scrollBarStyle", to_json_value(e.scroll_bar_style)},
      {"activityName", optional_json(e.activity_name)},
      {"createdByActivityName", optional_json(e.created_by_activity_name)},
      {"requestedBySceneIdentifier", optional_json(e.requested_by_scene_identifier)},
      {"generalAutofillEnabled", e.general_autofill_enabled},
  };
}

Json to_json(const BundleSettings& bundle) {
  // The icons list goes under the key "icon", and the installer settings are nested in a "windows"
  // object.
  return {{"active", bundle.active},
          {"targets", bundle.targets},
          {"publisher", bundle.publisher},
          {"category", bundle.category},
          {"shortDescription", bundle.short_description},
          {"copyright", bundle.copyright},
          {"icon", bundle.icons},
          {"windows",
           {{"installMode", bundle.windows_install_mode},
            {"languages", bundle.windows_installer_languages}}}};
}

Json to_json(const AppConfiguration& config) {
  Json windows = Json::array();
  // Window entries keep their configured order. With no entries, an empty "windows" array is still
  // written.
  for (const auto& entry : config.window_entries) windows.push_back(to_json(entry));
  Json plugins = Json::object();
  // Each plugin value is stored under its name; the key order follows the iteration order of
  // config.plugins.
  for (const auto& [name, value] : config.plugins) plugins[name] = value;
  // In "build", devUrl is written as the URL's href() text or as null when it is unset.
  return {{"productName", config.product_name},
          {"version", config.version},
          {"identifier", config.identifier},
          {"app", {{"windows", std::move(windows)}, {"freezePrototype", config.freeze_prototype}}},
          {"build",
           {{"devUrl", config.dev_url ? Json(config.dev_url->href()) : Json(nullptr)},
            {"frontendDist", optional_json(config.frontend_dist)}}},
          {"bundle", to_json(config.bundle)},
          {"plugins", std::move(plugins)}};
}

Json to_json(const PackageDetails& package) {
  // The version is written as the text from to_string(). The key "package_name" stays in snake
  // case, unlike the camel-case keys of the other records.
  return {{"name", package.name},
          {"version", package.version.to_string()},
          {"authors", package.authors},
          {"description", package.description},
          {"package_name", package.package_name}};
}

}  // namespace toolkit
