/*
 * Derives window `main`'s access rules from one fixed permission list. Each permission is resolved
 * against the plugin manifests, and every command it allows gets a group of four grants: local
 * pages, then three remote origins. Scoped permissions get numbered command scopes.
 * `build_command_grants` and `build_command_scopes` number scopes separately by walking the same
 * list, so grant ids match scope keys only while both walks agree. Patterns are compiled once and
 * then copied into each grant; a failure to resolve or compile panics.
 */
#include "context/capability.h"

#include <string>

#include "settings.h"
#include "toolkit/acl/resolve.h"
#include "toolkit/app/panic.h"

namespace context {
namespace {

using toolkit::acl::CommandGrant;
using toolkit::acl::ScopeEntry;

// Order matters: a command allowed by several entries gets its groups in this order, and scoped
// entries take ids 1, 2, … in this order. Only the opener URL entry has a scope here, so it takes
// id 1.
constexpr GrantedPermission kMainWindowPermissions[] = {
    {"core:default"},
    {"opener:default"},
    {"opener:allow-open-url", "ms-settings:*"},
    {"dialog:default"},
    {"dialog:allow-message"},
    {"dialog:allow-ask"},
    {"dialog:allow-confirm"},
    {"dialog:allow-save"},
    {"fs:allow-write-file"},
    {"notification:default"},
    {"process:default"},
    {"updater:default"},
    {"allow-print-raw-data"},
    {"allow-list-system-printers"},
};

constexpr std::string_view kMainWindow = "main";

url::Glob compile_glob(std::string_view pattern) {
  auto glob = url::Glob::compile(pattern);
  if (!glob) {
    toolkit::panic("invalid window pattern `" + std::string(pattern) +
                   "`: " + glob.error().reason());
  }
  return std::move(*glob);
}

toolkit::acl::RemoteOrigin compile_origin(const std::string& pattern) {
  auto origin = toolkit::acl::RemoteOrigin::compile(pattern);
  if (!origin) toolkit::panic("invalid URL pattern `" + pattern + "`: " + origin.error());
  return std::move(*origin);
}

// The patterns every group uses, each compiled once. Entries get copies of these: every entry owns
// its compiled patterns (nothing is shared between entries), and copying a compiled pattern costs
// far less than compiling its text again.
struct CompiledPatterns {
  url::Glob main_window;
  std::vector<toolkit::acl::RemoteOrigin> remote_origins;
};

CompiledPatterns compile_patterns(const std::array<std::string, 3>& remote_patterns) {
  CompiledPatterns compiled{.main_window = compile_glob(kMainWindow), .remote_origins = {}};
  for (const auto& pattern : remote_patterns)
    compiled.remote_origins.push_back(compile_origin(pattern));
  return compiled;
}

// Copying the origin as it stands would copy only its shared pointer and leave every grant
// pointing at one compiled pattern. Here the pattern is copied into a new allocation, with no
// recompiling. `origin.compiled` must not be null.
toolkit::acl::RemoteOrigin own_copy(const toolkit::acl::RemoteOrigin& origin) {
  return {.pattern = origin.pattern,
          .compiled = std::make_shared<const url::UrlPattern>(*origin.compiled)};
}

// A group: one grant for each origin, local pages first.
void append_group(std::vector<CommandGrant>& grants, std::optional<std::uint64_t> scope_id,
                  const CompiledPatterns& patterns) {
  auto grant = [&](toolkit::acl::Origin origin) {
    grants.push_back(CommandGrant{.origin = std::move(origin),
                                  .window_patterns = {patterns.main_window},
                                  .webview_patterns = {},
                                  .scope_id = scope_id});
  };
  // Four grants per group, which the reserve in build_command_grants counts on.
  grant(toolkit::acl::LocalOrigin{});
  for (const auto& origin : patterns.remote_origins) grant(own_copy(origin));
}

}  // namespace

std::span<const GrantedPermission> main_window_permissions() {
  return kMainWindowPermissions;
}

std::array<std::string, 3> remote_origin_patterns() {
  const std::string product(settings::product_domain);
  const std::string hosting(settings::hosting_domain);
  return {"https://" + product + "/*", "https://*." + product + "/*",
          "https://*." + hosting + "/*"};
}

toolkit::acl::CommandGrants build_command_grants(const toolkit::acl::AclManifests& manifests) {
  // First the groups: for each command identifier, the scope id of each of its groups, in order.
  toolkit::acl::ByteMap<std::vector<std::optional<std::uint64_t>>> groups;
  // Counted exactly as in build_command_scopes: only scoped entries take an id.
  std::uint64_t next_scope_id = 1;
  for (const auto& granted : kMainWindowPermissions) {
    auto resolved = toolkit::acl::resolve(manifests, granted.reference);
    if (!resolved) {
      toolkit::panic("capability of window `main`: " + resolved.error().message);
    }
    // A permission that resolves to any denied command is refused, not silently dropped.
    if (!resolved->denied.empty()) {
      toolkit::panic("capability of window `main`: `" + std::string(granted.reference) +
                     "` denies commands, but the window is only granted commands");
    }
    const std::optional<std::uint64_t> scope_id =
        granted.scope_url ? std::optional(next_scope_id++) : std::nullopt;
    // Example: a command allowed by two entries, only the second of them scoped with id 1, ends
    // with {nullopt, 1} and later gets eight grants, the last four carrying scope 1.
    for (const auto& command : resolved->allowed) groups[command.identifier()].push_back(scope_id);
  }

  // Then the grants, command by command in key order.
  const auto patterns = compile_patterns(remote_origin_patterns());
  toolkit::acl::CommandGrants grants;
  for (const auto& [identifier, scope_ids] : groups) {
    std::vector<CommandGrant> list;
    list.reserve(4 * scope_ids.size());
    for (const auto& scope_id : scope_ids) append_group(list, scope_id, patterns);
    // `groups` is walked in ascending key order, so each identifier is inserted with the end as
    // its hint.
    grants.insert_or_assign(grants.end(), identifier, std::move(list));
  }
  return grants;
}

std::map<std::uint64_t, toolkit::acl::CommandScope> build_command_scopes() {
  std::map<std::uint64_t, toolkit::acl::CommandScope> scopes;
  std::uint64_t next_scope_id = 1;
  for (const auto& granted : kMainWindowPermissions) {
    if (!granted.scope_url) continue;
    ScopeEntry entry = ScopeEntry::object();
    entry["url"] = std::string(*granted.scope_url);
    toolkit::acl::CommandScope scope;
    scope.allow.push_back(std::move(entry));
    // Each scoped permission becomes a scope with one allow entry, {"url": its scope}, under the
    // same id the grants use.
    scopes.insert_or_assign(next_scope_id++, std::move(scope));
  }
  return scopes;
}

toolkit::acl::ByteMap<toolkit::acl::GlobalScope> build_global_scopes() {
  // Builds one allow entry per value, each an object whose only member is `member`.
  auto scope = [](const char* member, std::initializer_list<const char*> values) {
    toolkit::acl::GlobalScope global;
    for (const char* value : values) {
      ScopeEntry entry = ScopeEntry::object();
      entry[member] = value;
      global.allow.push_back(std::move(entry));
    }
    return global;
  };
  toolkit::acl::ByteMap<toolkit::acl::GlobalScope> scopes;
  scopes.insert_or_assign(
      "fs", scope("path", {"$HOME/**", "$DOWNLOAD/**", "$DOCUMENT/**", "$DESKTOP/**"}));
  scopes.insert_or_assign("opener", scope("url", {"mailto:*", "tel:*", "http://*", "https://*"}));
  return scopes;
}

}  // namespace context
