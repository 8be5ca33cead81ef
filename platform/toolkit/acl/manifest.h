// Access-control manifests: the permissions and permission sets that a plugin, the core or the
// application declares. Every text-keyed map orders its keys by their bytes.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit::acl {

// Byte-wise key order: bytes compare as unsigned values and a key that is a prefix of another comes
// first ("core" < "core:app", "scope-app-recursive" < "scope-appcache"). Transparent, so lookups
// take a string_view without making a string.
struct ByteOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a < b; }
};

template <class T>
using ByteMap = std::map<std::string, T, ByteOrder>;

// One scope value: a JSON object such as {"path": "$HOME/**"} or {"url": "https://*"}.
using ScopeEntry = nlohmann::ordered_json;

struct AclPermission {
  std::string identifier{};
  std::optional<std::string> description{};
  // Bare command names (`set_title`), in order.
  std::vector<std::string> allowed_commands{};
  std::vector<std::string> denied_commands{};
  std::optional<std::vector<ScopeEntry>> scope_allow{};
  std::optional<std::vector<ScopeEntry>> scope_deny{};
  // Target platforms the permission is limited to; absent means every platform.
  std::optional<std::vector<std::string>> platforms{};
  std::optional<std::uint64_t> version{};
};

// A named group of permissions. A plain member names a permission or set of the same manifest; a
// member qualified by another manifest's key and a colon ("core:app:default") names an entry there.
struct AclPermissionSet {
  std::string identifier{};
  std::string description{};
  std::vector<std::string> members{};
};

struct AclManifest {
  // Identifier "default"; held here, never in permission_sets.
  std::optional<AclPermissionSet> default_set{};
  std::optional<nlohmann::ordered_json> global_scope_schema{};
  ByteMap<AclPermission> permissions{};
  ByteMap<AclPermissionSet> permission_sets{};
};

// Manifests by key ("__app-acl__", "core", "core:app", "fs", ...).
using AclManifests = ByteMap<AclManifest>;

// The application's own manifest; an unqualified identifier in a capability names an entry of it.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";
// The identifier under which a manifest's default set is named.
inline constexpr std::string_view kDefaultSetId = "default";

// The permission stored under `identifier`, or nullptr.
const AclPermission* find_permission(const AclManifest& manifest, std::string_view identifier);
// The set named `identifier`: the default set for "default", else an entry of permission_sets.
const AclPermissionSet* find_set(const AclManifest& manifest, std::string_view identifier);

// The identifier by which a page calls `command` of the manifest `manifest_key`: the bare name for
// the application's manifest, "plugin:window|title" for `title` of "core:window", and
// "plugin:fs|open" for `open` of the plugin manifest "fs".
std::string command_identifier(std::string_view manifest_key, std::string_view command);

}  // namespace toolkit::acl
