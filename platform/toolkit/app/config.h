// The application's configuration as the framework reads it.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

// Where a window's web view starts: an external address or a path within the embedded pages.
struct WindowUrl {
  enum class Kind { kApp, kExternal };
  Kind kind = Kind::kApp;
  std::string text = "index.html";
};

// The configuration record of one window.
struct WindowEntry {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool resizable = true;
  std::string title = "toolkit app";
  bool visible = true;
  std::optional<bool> devtools;
};

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowEntry> window_entries;
  std::optional<std::string> dev_url;
  std::optional<std::string> frontend_dist;
  std::vector<std::string> bundle_icons;
  // Per-plugin settings: plugin identifier -> JSON value, ordered by identifier.
  std::map<std::string, nlohmann::json> plugins;
};

struct PackageDetails {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

}  // namespace toolkit
