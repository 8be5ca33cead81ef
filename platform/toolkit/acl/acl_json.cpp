/*
 * Turns access-control records into nlohmann::ordered_json objects. Keys appear in the order
 * written here, and map contents follow each map's own iteration order. An absent optional is
 * written as null rather than left out, so each kind of record always has the same keys. Nested
 * grants go through the public to_json(CommandGrant), while helpers here build scopes,
 * label-pattern lists and per-command grant maps; plain fields such as members or allowed_commands
 * are converted by nlohmann directly.
 */
#include "toolkit/acl/acl_json.h"

#include <string>

namespace toolkit::acl {
namespace {

using Json = nlohmann::ordered_json;

Json optional_scopes(const std::optional<std::vector<ScopeEntry>>& scopes) {
  // null marks a scope that was not given, as distinct from an empty list, which becomes [].
  return scopes ? Json(*scopes) : Json(nullptr);
}

Json scope_json(const CommandScope& scope) {
  return {{"allow", scope.allow}, {"deny", scope.deny}};
}

Json globs_json(const GlobList& globs) {
  Json out = Json::array();
  // Each glob is written as its pattern text, in list order.
  for (const auto& glob : globs) out.push_back(glob.pattern());
  return out;
}

Json grants_json(const CommandGrants& grants) {
  Json out = Json::object();
  for (const auto& [command, entries] : grants) {
    // A command with no grants still appears, as []. list refers into out and is used only before
    // the next key is inserted, since inserting into out may move its elements.
    auto& list = out[command] = Json::array();
    for (const auto& grant : entries) list.push_back(to_json(grant));
  }
  return out;
}

}  // namespace

Json to_json(const AclPermissionSet& set) {
  return {
      {"identifier", set.identifier}, {"description", set.description}, {"members", set.members}};
}

Json to_json(const AclPermission& permission) {
  return {{"identifier", permission.identifier},
          {"description", permission.description ? Json(*permission.description) : Json(nullptr)},
          {"allowed_commands", permission.allowed_commands},
          {"denied_commands", permission.denied_commands},
          {"scope_allow", optional_scopes(permission.scope_allow)},
          {"scope_deny", optional_scopes(permission.scope_deny)},
          {"platforms", permission.platforms ? Json(*permission.platforms) : Json(nullptr)},
          {"version", permission.version ? Json(*permission.version) : Json(nullptr)}};
}

Json to_json(const AclManifests& manifests) {
  Json out = Json::object();
  for (const auto& [key, manifest] : manifests) {
    Json permissions = Json::object();
    // Permissions are keyed by identifier in the manifest map's order.
    for (const auto& [id, permission] : manifest.permissions) permissions[id] = to_json(permission);
    Json sets = Json::object();
    for (const auto& [id, set] : manifest.permission_sets) sets[id] = to_json(set);
    out[key] = {
        {"default_set", manifest.default_set ? to_json(*manifest.default_set) : Json(nullptr)},
        {"global_scope_schema",
         manifest.global_scope_schema ? *manifest.global_scope_schema : Json(nullptr)},
        {"permissions", std::move(permissions)},
        {"permission_sets", std::move(sets)}};
  }
  return out;
}

Json to_json(const CommandGrant& grant) {
  // A remote origin is written as the source pattern text it was compiled from, for example
  // {"remote": pattern}, while a local origin is the plain string "local".
  Json origin = std::holds_alternative<LocalOrigin>(grant.origin)
                    ? Json("local")
                    : Json{{"remote", std::get<RemoteOrigin>(grant.origin).pattern}};
  return {{"origin", std::move(origin)},
          {"window_patterns", globs_json(grant.window_patterns)},
          {"webview_patterns", globs_json(grant.webview_patterns)},
          {"scope_id", grant.scope_id ? Json(*grant.scope_id) : Json(nullptr)}};
}

Json to_json(const AppCapability& capability) {
  Json scopes = Json::object();
  for (const auto& [id, scope] : capability.command_scopes)
    scopes[std::to_string(id)] = scope_json(scope);
  Json globals = Json::object();
  for (const auto& [plugin, scope] : capability.global_scopes) globals[plugin] = scope_json(scope);
  return {{"command_grants", grants_json(capability.command_grants)},
          {"denied_commands", grants_json(capability.denied_commands)},
          {"command_scopes", std::move(scopes)},
          {"global_scopes", std::move(globals)},
          {"check_app_commands", capability.check_app_commands}};
}

}  // namespace toolkit::acl
