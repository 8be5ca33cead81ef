// Helpers that build access-control manifests from compact tables of command names.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "toolkit/acl/manifest.h"

namespace context {

using Names = std::span<const std::string_view>;

// A manifest that follows the naming rule without exception: a pair of permissions for each
// command, and a default set of some of them.
struct RuleTable {
  Names commands;
  Names default_members;
};

// The naming rule: `prefix` ("allow-" or "deny-") followed by the command name with every
// underscore replaced by a hyphen.
std::string rule_identifier(std::string_view prefix, std::string_view command);

// A permission that allows `commands` and nothing else.
toolkit::acl::AclPermission allow_permission(std::string identifier, Names commands);
// A permission that denies `command` and nothing else.
toolkit::acl::AclPermission deny_permission(std::string identifier, std::string_view command);
// A permission that allows nothing and carries the given scope values, each {member: text}.
toolkit::acl::AclPermission scope_permission(std::string identifier,
                                             std::vector<toolkit::acl::ScopeEntry> values);
// A scope value: an object with the single member `member`.
toolkit::acl::ScopeEntry scope_value(std::string_view member, std::string text);

// A set with an empty description.
toolkit::acl::AclPermissionSet make_set(std::string_view identifier, Names members);

// Stores a permission under its own identifier.
void add_permission(toolkit::acl::ByteMap<toolkit::acl::AclPermission>& permissions,
                    toolkit::acl::AclPermission permission);

// The default set, then the allow- permission of every command, then the deny- permissions.
toolkit::acl::AclManifest rule_manifest(const RuleTable& table);

}  // namespace context
