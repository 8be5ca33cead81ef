/*
 * Checks the plugin's name character by character before moving the plugin out. For example,
 * "my-plugin2" passes, while "My_Plugin" or an empty name fails.
 */
#include "toolkit/app/plugin.h"

#include <algorithm>

namespace toolkit {

std::expected<Plugin, std::string> PluginBuilder::build() {
  const auto& name = plugin_.name;
  const bool valid = !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
  if (!valid) return std::unexpected("invalid plugin name `" + name + "`");
  return std::move(plugin_);
}

}  // namespace toolkit
