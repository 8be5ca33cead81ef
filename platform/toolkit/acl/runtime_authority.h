// The runtime authority: holds the manifests and the resolved capability, and decides for every
// command call of a page whether it is allowed. Thread-safe: every check takes its one lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "toolkit/acl/capability.h"
#include "toolkit/acl/manifest.h"
#include "url/url.h"

namespace toolkit::acl {

// Where a calling page comes from: served by the application itself, or remote with its address.
struct LocalPage {};
struct RemotePage {
  const url::Url& url;
};
using PageOrigin = std::variant<LocalPage, RemotePage>;

class RuntimeAuthority {
 public:
  RuntimeAuthority(AclManifests manifests, AppCapability capability);
  RuntimeAuthority(RuntimeAuthority&& other) noexcept;

  // The check of one call: the grants of `command` whose origin admits the page (a local grant a
  // local page, a remote grant a remote page whose address its pattern matches) and one of whose
  // web-view patterns matches `webview` or window patterns matches `window`; copied, in list
  // order. Nothing when the command has no grant or none matches.
  std::optional<std::vector<CommandGrant>> check(std::string_view command, std::string_view window,
                                                 std::string_view webview,
                                                 const PageOrigin& origin) const;

  // What a call of `command` admitted with `grants` may use: the command scopes that the grants
  // name and the global scope of the command's plugin.
  CallAccess access(std::string_view command, std::vector<CommandGrant> grants) const;

  // Whether the application's own commands are checked for local pages as well.
  bool checks_app_commands() const { return capability_.check_app_commands; }

  const AclManifests& manifests() const { return manifests_; }
  const AppCapability& capability() const { return capability_; }

 private:
  // A command's grants, and for each grant which of the list's distinct label-pattern lists and
  // URL pattern texts it carries, numbered from 0 (0xFF: none, or beyond the few that a check
  // remembers). A check then tests each distinct pattern once, without comparing texts.
  struct GrantSlots {
    std::uint8_t labels;
    std::uint8_t url;
  };
  struct IndexedGrants {
    const std::vector<CommandGrant>* grants;
    std::vector<GrantSlots> slots;
  };
  void build_index();

  mutable std::mutex mutex_;
  AclManifests manifests_;
  AppCapability capability_;
  // By command identifier (views of the keys of capability_.command_grants).
  std::unordered_map<std::string_view, IndexedGrants> index_;
};

}  // namespace toolkit::acl
