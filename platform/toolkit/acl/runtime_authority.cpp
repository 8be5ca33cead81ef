#include "toolkit/acl/runtime_authority.h"

#include <algorithm>

namespace toolkit::acl {
namespace {

bool admits_origin(const CommandGrant& grant, const PageOrigin& page) {
  if (const auto* remote = std::get_if<RemoteOrigin>(&grant.origin)) {
    const auto* remote_page = std::get_if<RemotePage>(&page);
    return remote_page != nullptr && remote->compiled && remote->compiled->test(remote_page->url);
  }
  return std::holds_alternative<LocalPage>(page);
}

bool admits_labels(const CommandGrant& grant, std::string_view window, std::string_view webview) {
  auto any_matches = [](const std::vector<url::Glob>& globs, std::string_view label) {
    return std::ranges::any_of(globs, [&](const url::Glob& glob) { return glob.matches(label); });
  };
  return any_matches(grant.webview_patterns, webview) || any_matches(grant.window_patterns, window);
}

}  // namespace

std::optional<std::vector<CommandGrant>> RuntimeAuthority::check(std::string_view command,
                                                                 std::string_view window,
                                                                 std::string_view webview,
                                                                 const PageOrigin& origin) const {
  std::lock_guard lock(mutex_);
  const auto found = capability_.command_grants.find(command);
  if (found == capability_.command_grants.end()) return std::nullopt;
  std::vector<CommandGrant> matching;
  for (const auto& grant : found->second) {
    // The labels first: they cost less than a URL pattern.
    if (admits_labels(grant, window, webview) && admits_origin(grant, origin)) {
      matching.push_back(grant);
    }
  }
  if (matching.empty()) return std::nullopt;
  return matching;
}

CallAccess RuntimeAuthority::access(std::string_view command,
                                    std::vector<CommandGrant> grants) const {
  std::lock_guard lock(mutex_);
  CallAccess access;
  for (const auto& grant : grants) {
    if (!grant.scope_id) continue;
    if (auto scope = capability_.command_scopes.find(*grant.scope_id);
        scope != capability_.command_scopes.end()) {
      access.command_scopes.push_back(scope->second);
    }
  }
  if (auto plugin = plugin_of(command)) {
    if (auto global = capability_.global_scopes.find(*plugin);
        global != capability_.global_scopes.end()) {
      access.global_scope = global->second;
    }
  }
  access.grants = std::move(grants);
  return access;
}

}  // namespace toolkit::acl
