// A window's capability in resolved form: which commands its pages may call, from where.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/acl/manifest.h"

namespace toolkit::acl {

// Pages served by the application itself.
struct LocalOrigin {};
// Remote pages whose address matches a URL pattern (kept as its constructor string).
struct RemoteOrigin {
  std::string pattern;
};
using Origin = std::variant<LocalOrigin, RemoteOrigin>;

struct CommandGrant {
  Origin origin;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::optional<std::uint64_t> scope_id;
};

struct CommandScope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};
using GlobalScope = CommandScope;

// What a call that the access check admitted may use: the matching grants, in list order, the
// command scopes that their scope ids name, in the same order, and the global scope of the
// command's plugin.
struct CallAccess {
  std::vector<CommandGrant> grants;
  std::vector<CommandScope> command_scopes;
  std::optional<GlobalScope> global_scope;
};

struct AppCapability {
  std::map<std::string, std::vector<CommandGrant>> command_grants;
  std::map<std::string, std::vector<CommandGrant>> denied_commands;
  std::map<std::uint64_t, CommandScope> command_scopes;
  std::map<std::string, GlobalScope> global_scopes;
  bool check_app_commands = false;
};

}  // namespace toolkit::acl
