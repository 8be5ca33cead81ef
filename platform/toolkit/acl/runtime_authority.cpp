#include "toolkit/acl/runtime_authority.h"

#include <algorithm>
#include <utility>

namespace toolkit::acl {
namespace {

// Answers by pattern text within one check: the grants of one command repeat the same few
// patterns group after group, and a pattern's text decides what it matches.
class PatternAnswers {
 public:
  template <class Compute>
  bool get(std::string_view pattern, Compute compute) {
    for (std::size_t i = 0; i < size_; ++i) {
      if (std::string_view(texts_[i], lengths_[i]) == pattern) return answers_[i];
    }
    const bool answer = compute();
    if (size_ < kSlots) {
      texts_[size_] = pattern.data();
      lengths_[size_] = pattern.size();
      answers_[size_++] = answer;
    }
    return answer;
  }

 private:
  static constexpr std::size_t kSlots = 6;
  // Left uninitialised: only the first size_ slots are ever read.
  const char* texts_[kSlots];
  std::size_t lengths_[kSlots];
  bool answers_[kSlots];
  std::size_t size_ = 0;
};

bool any_matches(const std::vector<url::Glob>& globs, std::string_view label,
                 PatternAnswers& answers) {
  return std::ranges::any_of(globs, [&](const url::Glob& glob) {
    return answers.get(glob.pattern(), [&] { return glob.matches(label); });
  });
}

}  // namespace

std::optional<std::vector<CommandGrant>> RuntimeAuthority::check(std::string_view command,
                                                                 std::string_view window,
                                                                 std::string_view webview,
                                                                 const PageOrigin& origin) const {
  std::lock_guard lock(mutex_);
  const auto found = capability_.command_grants.find(command);
  if (found == capability_.command_grants.end()) return std::nullopt;
  const auto* remote_page = std::get_if<RemotePage>(&origin);
  PatternAnswers windows, webviews, urls;
  std::vector<CommandGrant> matching;
  for (const auto& grant : found->second) {
    // The cheap tests first: the kind of origin, then the labels, then the page's address.
    const auto* remote = std::get_if<RemoteOrigin>(&grant.origin);
    if ((remote != nullptr) != (remote_page != nullptr)) continue;
    if (!any_matches(grant.webview_patterns, webview, webviews) &&
        !any_matches(grant.window_patterns, window, windows)) {
      continue;
    }
    if (remote != nullptr && !urls.get(remote->pattern, [&] {
          return remote->compiled && remote->compiled->test(remote_page->url);
        })) {
      continue;
    }
    if (matching.empty()) matching.reserve(found->second.size());
    matching.push_back(grant);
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
