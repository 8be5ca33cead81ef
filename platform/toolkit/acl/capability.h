// A window's capability in resolved form: which commands its pages may call, from where.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toolkit/acl/glob_list.h"
#include "toolkit/acl/manifest.h"
#include "url/glob.h"
#include "url/url_pattern.h"

namespace toolkit::acl {

// Pages served by the application itself.
struct LocalOrigin {};

// Remote pages whose address matches a URL pattern: its constructor string, and the pattern
// compiled from it in the access-control form (url::UrlPattern::compile_remote_origin).
struct RemoteOrigin {
  std::string pattern;
  std::shared_ptr<const url::UrlPattern> compiled;

  // Compiles `pattern`; the error is the pattern's reason.
  static std::expected<RemoteOrigin, std::string> compile(std::string pattern);
};

using Origin = std::variant<LocalOrigin, RemoteOrigin>;

// One grant of one command: for pages of one origin, in windows or web views whose labels match.
struct CommandGrant {
  Origin origin;
  GlobList window_patterns{};
  GlobList webview_patterns{};
  std::optional<std::uint64_t> scope_id{};
};

// Command identifier -> the grants of that command, in order.
using CommandGrants = ByteMap<std::vector<CommandGrant>>;

struct CommandScope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};
using GlobalScope = CommandScope;

struct AppCapability {
  CommandGrants command_grants;
  CommandGrants denied_commands;
  std::map<std::uint64_t, CommandScope> command_scopes;
  // By plugin name (the NAME of "plugin:NAME|command").
  ByteMap<GlobalScope> global_scopes;
  // Whether the application's own commands are checked for local pages too (remote pages always).
  bool check_app_commands = false;
};

// What a call that the access check admitted may use: the matching grants, in list order, the
// command scopes that their scope ids name, in the same order, and the global scope of the
// command's plugin.
struct CallAccess {
  std::vector<CommandGrant> grants;
  std::vector<CommandScope> command_scopes;
  std::optional<GlobalScope> global_scope;
};

// The plugin name of a command identifier "plugin:NAME|command"; nothing for any other text
// (the application's own commands).
std::optional<std::string_view> plugin_of(std::string_view command);

}  // namespace toolkit::acl
