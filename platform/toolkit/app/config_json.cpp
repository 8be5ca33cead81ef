#include "toolkit/app/config_json.h"

namespace toolkit {
namespace {

template <class T>
nlohmann::ordered_json optional_json(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const WindowEntry& entry) {
  nlohmann::ordered_json out;
  out["label"] = entry.label;
  out["create"] = entry.create;
  out["url"] = {{entry.url.kind == WindowUrl::Kind::kExternal ? "external" : "app", entry.url.text}};
  out["width"] = entry.width;
  out["height"] = entry.height;
  out["minWidth"] = optional_json(entry.min_width);
  out["minHeight"] = optional_json(entry.min_height);
  out["maxWidth"] = optional_json(entry.max_width);
  out["maxHeight"] = optional_json(entry.max_height);
  out["resizable"] = entry.resizable;
  out["title"] = entry.title;
  out["visible"] = entry.visible;
  out["devtools"] = optional_json(entry.devtools);
  return out;
}

nlohmann::ordered_json to_json(const AppConfiguration& config) {
  nlohmann::ordered_json out;
  out["productName"] = config.product_name;
  out["version"] = config.version;
  out["identifier"] = config.identifier;
  auto& windows = out["windows"] = nlohmann::ordered_json::array();
  for (const auto& entry : config.window_entries) windows.push_back(to_json(entry));
  out["devUrl"] = optional_json(config.dev_url);
  out["frontendDist"] = optional_json(config.frontend_dist);
  out["bundleIcons"] = config.bundle_icons;
  auto& plugins = out["plugins"] = nlohmann::ordered_json::object();
  for (const auto& [name, value] : config.plugins) plugins[name] = value;
  return out;
}

nlohmann::ordered_json to_json(const PackageDetails& package) {
  return {{"name", package.name},
          {"version", package.version},
          {"authors", package.authors},
          {"description", package.description},
          {"package_name", package.package_name}};
}

}  // namespace toolkit
