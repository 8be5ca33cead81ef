// Access-control manifests: the permissions and permission sets that a plugin, the core or the
// application declares. Every text-keyed map orders its keys by their bytes.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace toolkit::acl {

// One scope value: a JSON object such as {"path": "$HOME/**"} or {"url": "https://*"}.
using ScopeEntry = nlohmann::ordered_json;

struct AclPermission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<ScopeEntry>> scope_allow;
  std::optional<std::vector<ScopeEntry>> scope_deny;
};

struct AclPermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct AclManifest {
  std::optional<AclPermissionSet> default_set;
  std::map<std::string, AclPermission> permissions;
  std::map<std::string, AclPermissionSet> permission_sets;
};

// Manifests by key ("__app-acl__", "core", "core:app", "fs", ...).
using AclManifests = std::map<std::string, AclManifest>;

}  // namespace toolkit::acl
