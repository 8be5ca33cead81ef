/*
 * Builds access-control manifests from compact tables of command names. rule_identifier derives
 * each permission name, and the allow, deny and scope helpers each make one permission. make_set
 * makes the default set, and add_permission files each permission in the manifest's map under its
 * identifier. rule_manifest ties these together for tables that follow the naming rule without
 * exception.
 */
#include "context/manifest_builder.h"

#include <algorithm>

namespace context {

using toolkit::acl::AclManifest;
using toolkit::acl::AclPermission;
using toolkit::acl::AclPermissionSet;
using toolkit::acl::ScopeEntry;

std::string rule_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier;
  identifier.reserve(prefix.size() + command.size());
  identifier.append(prefix).append(command);
  // Only the command part is rewritten, so the prefix keeps its own characters; for example
  // "allow-" with "get_active" gives "allow-get-active".
  std::ranges::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       identifier.end(), '_', '-');
  return identifier;
}

AclPermission allow_permission(std::string identifier, Names commands) {
  AclPermission permission{.identifier = std::move(identifier)};
  permission.allowed_commands.assign(commands.begin(), commands.end());
  return permission;
}

AclPermission deny_permission(std::string identifier, std::string_view command) {
  AclPermission permission{.identifier = std::move(identifier)};
  permission.denied_commands.emplace_back(command);
  return permission;
}

AclPermission scope_permission(std::string identifier, std::vector<ScopeEntry> values) {
  return AclPermission{.identifier = std::move(identifier), .scope_allow = std::move(values)};
}

ScopeEntry scope_value(std::string_view member, std::string text) {
  ScopeEntry value = ScopeEntry::object();
  value.emplace(std::string(member), std::move(text));
  return value;
}

AclPermissionSet make_set(std::string_view identifier, Names members) {
  return AclPermissionSet{.identifier = std::string(identifier),
                          .description = {},
                          .members = {members.begin(), members.end()}};
}

void add_permission(toolkit::acl::ByteMap<AclPermission>& permissions, AclPermission permission) {
  // Tables list entries in key order, so the hint at the end usually holds.
  auto key = permission.identifier;
  // The identifier is copied into key first, so the map's key does not depend on permission, which
  // is moved into the same node.
  permissions.emplace_hint(permissions.end(), std::move(key), std::move(permission));
}

AclManifest rule_manifest(const RuleTable& table) {
  AclManifest manifest{.default_set = make_set(toolkit::acl::kDefaultSetId, table.default_members)};
  for (const auto& command : table.commands) {
    // Each command gets one allow- permission that allows only that command, passed as a
    // one-element span over the table's own string_view.
    add_permission(manifest.permissions,
                   allow_permission(rule_identifier("allow-", command), Names(&command, 1)));
  }
  for (const auto& command : table.commands) {
    add_permission(manifest.permissions,
                   deny_permission(rule_identifier("deny-", command), command));
  }
  return manifest;
}

}  // namespace context
