/*
 * Looks up permissions and permission sets in one manifest, and builds the full identifier of a
 * manifest's command. The lookups return pointers into the manifest, or nullptr when the
 * identifier is absent.
 */
#include "toolkit/acl/manifest.h"

namespace toolkit::acl {

const AclPermission* find_permission(const AclManifest& manifest, std::string_view identifier) {
  const auto it = manifest.permissions.find(identifier);
  return it == manifest.permissions.end() ? nullptr : &it->second;
}

const AclPermissionSet* find_set(const AclManifest& manifest, std::string_view identifier) {
  // The default set id is answered only from default_set, never from permission_sets, even when
  // that map has the same key.
  if (identifier == kDefaultSetId) {
    return manifest.default_set ? &*manifest.default_set : nullptr;
  }
  const auto it = manifest.permission_sets.find(identifier);
  return it == manifest.permission_sets.end() ? nullptr : &it->second;
}

std::string command_identifier(std::string_view manifest_key, std::string_view command) {
  // Commands of the application's own manifest keep their bare names.
  if (manifest_key == kAppManifestKey) return std::string(command);
  constexpr std::string_view core_prefix = "core:";
  std::string_view plugin = manifest_key;
  // "core:window" with "close" gives "plugin:window|close"; "fs" with "read" gives
  // "plugin:fs|read".
  if (plugin.starts_with(core_prefix)) plugin.remove_prefix(core_prefix.size());
  std::string identifier;
  // 8 covers the 7 characters of "plugin:" and the 1 of "|".
  identifier.reserve(8 + plugin.size() + command.size());
  identifier.append("plugin:").append(plugin).append("|").append(command);
  return identifier;
}

}  // namespace toolkit::acl
