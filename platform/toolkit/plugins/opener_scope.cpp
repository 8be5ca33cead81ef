#include "toolkit/plugins/opener_scope.h"

#include "url/glob.h"

namespace toolkit::plugins::opener {
namespace {

// True when one entry's `url` pattern matches; entries without one, or with a pattern that does
// not compile, match nothing.
bool any_matches(std::string_view url, const std::vector<acl::ScopeEntry>& entries) {
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    auto it = entry.find("url");
    if (it == entry.end() || !it->is_string()) continue;
    auto glob = url::Glob::compile(it->get_ref<const std::string&>());
    if (glob && glob->matches(url)) return true;
  }
  return false;
}

}  // namespace

bool url_in_scope(std::string_view url, const acl::CallAccess& access) {
  bool allowed = false;
  auto consider = [&](const acl::CommandScope& scope) {
    if (any_matches(url, scope.deny)) return false;
    allowed = allowed || any_matches(url, scope.allow);
    return true;
  };
  for (const auto& scope : access.command_scopes) {
    if (!consider(scope)) return false;
  }
  if (access.global_scope && !consider(*access.global_scope)) return false;
  return allowed;
}

}  // namespace toolkit::plugins::opener
