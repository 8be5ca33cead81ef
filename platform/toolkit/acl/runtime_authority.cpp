#include "toolkit/acl/runtime_authority.h"

#include <algorithm>
#include <utility>

namespace toolkit::acl {
namespace {

// How many distinct patterns of one grant list a check remembers the answers of; the number of
// a pattern beyond them, and of none.
constexpr std::size_t kSlots = 8;
constexpr std::uint8_t kNoSlot = 0xFF;

bool any_matches(const GlobList& globs, std::string_view label) {
  return std::ranges::any_of(globs, [&](const url::Glob& glob) { return glob.matches(label); });
}

// The grants that matched, in order: held in place for the usual short lists, so that the copies
// can then be made into a vector of exactly the right size.
class MatchList {
 public:
  void push_back(const CommandGrant* grant) {
    if (size_ < kInline) {
      inline_[size_] = grant;
    } else {
      spilled_.push_back(grant);
    }
    ++size_;
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  template <class Visit>
  void for_each(Visit visit) const {
    for (std::size_t i = 0; i < std::min(size_, kInline); ++i) visit(*inline_[i]);
    for (const CommandGrant* grant : spilled_) visit(*grant);
  }

 private:
  static constexpr std::size_t kInline = 16;
  const CommandGrant* inline_[kInline];  // only the first size_ are set
  std::vector<const CommandGrant*> spilled_;
  std::size_t size_ = 0;
};

// Numbers the distinct texts of one grant list, up to kSlots of them.
class DistinctTexts {
 public:
  std::uint8_t slot_of(std::string text) {
    const auto known = std::ranges::find(texts_, text);
    if (known != texts_.end()) return static_cast<std::uint8_t>(known - texts_.begin());
    if (texts_.size() == kSlots) return kNoSlot;
    texts_.push_back(std::move(text));
    return static_cast<std::uint8_t>(texts_.size() - 1);
  }

 private:
  std::vector<std::string> texts_;
};

// What the label patterns of a grant decide depends on their texts alone: this is that text.
std::string label_key(const CommandGrant& grant) {
  std::string key;
  for (const auto* list : {&grant.webview_patterns, &grant.window_patterns}) {
    for (const auto& glob : *list)
      key += std::to_string(glob.pattern().size()) + ':' + glob.pattern();
    key += '|';
  }
  return key;
}

// The answers of one check for the numbered patterns: each computed on first use.
class SlotAnswers {
 public:
  template <class Compute>
  bool get(std::uint8_t slot, Compute compute) {
    if (slot >= kSlots) return compute();
    const auto bit = static_cast<std::uint8_t>(1u << slot);
    if (!(known_ & bit)) {
      known_ |= bit;
      if (compute()) answers_ |= bit;
    }
    return answers_ & bit;
  }

 private:
  std::uint8_t known_ = 0, answers_ = 0;
};

}  // namespace

RuntimeAuthority::RuntimeAuthority(AclManifests manifests, AppCapability capability)
    : manifests_(std::move(manifests)), capability_(std::move(capability)) {
  build_index();
}

// The nodes of a moved map stay where they are, so the index still points at the right lists.
RuntimeAuthority::RuntimeAuthority(RuntimeAuthority&& other) noexcept
    : manifests_(std::move(other.manifests_)),
      capability_(std::move(other.capability_)),
      index_(std::move(other.index_)) {}

void RuntimeAuthority::build_index() {
  index_.clear();
  for (const auto& [command, grants] : capability_.command_grants) {
    IndexedGrants indexed{&grants, {}};
    DistinctTexts labels, urls;
    for (const auto& grant : grants) {
      GrantSlots slots{kNoSlot, kNoSlot};
      slots.labels = labels.slot_of(label_key(grant));
      if (const auto* remote = std::get_if<RemoteOrigin>(&grant.origin)) {
        slots.url = urls.slot_of(remote->pattern);
      }
      indexed.slots.push_back(slots);
    }
    index_.emplace(command, std::move(indexed));
  }
}

std::optional<std::vector<CommandGrant>> RuntimeAuthority::check(std::string_view command,
                                                                 std::string_view window,
                                                                 std::string_view webview,
                                                                 const PageOrigin& origin) const {
  std::lock_guard lock(mutex_);
  const auto found = index_.find(command);
  if (found == index_.end()) return std::nullopt;
  const auto& grants = *found->second.grants;
  const auto& slots = found->second.slots;
  const auto* remote_page = std::get_if<RemotePage>(&origin);
  SlotAnswers label_answers, url_answers;
  MatchList matches;
  for (std::size_t i = 0; i < grants.size(); ++i) {
    const CommandGrant& grant = grants[i];
    // The cheap tests first: the kind of origin, then the labels, then the page's address.
    const auto* remote = std::get_if<RemoteOrigin>(&grant.origin);
    if ((remote != nullptr) != (remote_page != nullptr)) continue;
    const bool labels_match = label_answers.get(slots[i].labels, [&] {
      return any_matches(grant.webview_patterns, webview) ||
             any_matches(grant.window_patterns, window);
    });
    if (!labels_match) continue;
    if (remote != nullptr && !url_answers.get(slots[i].url, [&] {
          return remote->compiled && remote->compiled->test(remote_page->url);
        })) {
      continue;
    }
    matches.push_back(&grant);
  }
  if (matches.empty()) return std::nullopt;
  std::vector<CommandGrant> copies;
  copies.reserve(matches.size());
  matches.for_each([&](const CommandGrant& grant) { copies.push_back(grant); });
  return copies;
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
