// Resolution of a permission or permission set into the commands it allows and denies and the
// scope values it carries.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/acl/manifest.h"

namespace toolkit::acl {

// A permission or set named by a manifest key and an identifier within that manifest.
struct PermissionRef {
  std::string_view manifest;
  std::string_view identifier;

  bool operator==(const PermissionRef&) const = default;
};

enum class ResolveErrorKind : std::uint8_t {
  malformed_identifier,  // empty text, or an empty manifest key or identifier around the colon
  unknown_manifest,      // no manifest under the key
  unknown_identifier,    // the manifest holds no permission or set of that name
  set_cycle,             // a set that contains itself, directly or through other sets
  too_large,             // more permissions or deeper nesting than any real capability has
};

struct ResolveError {
  ResolveErrorKind kind;
  std::string message;
};

// Splits a reference at its last colon: "core:window:allow-close" is {"core:window",
// "allow-close"}, "fs:default" is {"fs", "default"}. Text without a colon names an entry of
// `home` (the application's manifest for a capability, the set's own manifest for a set member).
// The views point into `text` and `home`.
std::expected<PermissionRef, ResolveError> parse_permission_ref(
    std::string_view text, std::string_view home = kAppManifestKey);

// A command or scope value reached through a permission, with the key of the manifest whose
// permission names it.
struct ResolvedCommand {
  std::string_view manifest;
  std::string_view name;

  // The identifier by which pages call the command (see command_identifier).
  std::string identifier() const { return command_identifier(manifest, name); }
  bool operator==(const ResolvedCommand&) const = default;
};

struct ResolvedScope {
  std::string_view manifest;
  const ScopeEntry* value;
};

struct ResolvedPermission {
  std::string_view manifest;
  const AclPermission* permission;
};

// What a permission or set stands for. Everything is in member order: a set contributes its
// members one after another, a member set its own members in turn. A permission reached twice
// contributes twice. Views and pointers refer into the manifests, which must outlive the result
// unchanged.
struct Resolution {
  std::vector<ResolvedPermission> permissions;
  std::vector<ResolvedCommand> allowed;
  std::vector<ResolvedCommand> denied;
  std::vector<ResolvedScope> scope_allow;
  std::vector<ResolvedScope> scope_deny;
};

// Upper bounds on one resolution, against sets built to explode or to nest without end.
inline constexpr std::size_t kMaxResolvedPermissions = 1 << 16;
inline constexpr std::size_t kMaxSetDepth = 64;

// Resolves a permission or set reference as a capability names it: "core:window:allow-close",
// "fs:default", "core:default", or an unqualified identifier of the application's manifest
// ("allow-print-raw-data").
std::expected<Resolution, ResolveError> resolve(const AclManifests& manifests,
                                                std::string_view reference);

// Resolves an entry of one manifest, given by key and identifier.
std::expected<Resolution, ResolveError> resolve(const AclManifests& manifests, PermissionRef ref);

}  // namespace toolkit::acl
