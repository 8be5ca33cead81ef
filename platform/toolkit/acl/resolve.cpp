/*
 * Turns a capability's reference to a permission or set into a Resolution. parse_permission_ref
 * splits the reference text into a manifest key and an identifier. resolve then has a Resolver
 * visit that entry, expanding sets depth first and recording each permission it reaches; the first
 * error ends the whole walk. finish flattens the recorded permissions into their commands and
 * scope values, in the same order. Manifest keys in the result are views of the map's own keys, so
 * the manifests must outlive the result.
 */
#include "toolkit/acl/resolve.h"

#include <algorithm>
#include <string>

namespace toolkit::acl {
namespace {

// "key" or "key:identifier" in double quotes, for messages.
std::string quoted(std::string_view key, std::string_view identifier = {}) {
  std::string text = "\"";
  text.append(key);
  // An empty identifier drops the colon, so quoted(text) quotes a whole reference as it stands.
  if (!identifier.empty()) text.append(":").append(identifier);
  return text + "\"";
}

std::unexpected<ResolveError> fail(ResolveErrorKind kind, std::string message) {
  return std::unexpected(ResolveError{kind, std::move(message)});
}

// Walks sets depth first, in member order, appending every permission reached.
class Resolver {
 public:
  explicit Resolver(const AclManifests& manifests) : manifests_(manifests) {}

  std::expected<void, ResolveError> visit(PermissionRef ref) {
    const auto manifest = manifests_.find(ref.manifest);
    if (manifest == manifests_.end()) {
      return fail(ResolveErrorKind::unknown_manifest,
                  "no access-control manifest " + quoted(ref.manifest));
    }
    // From here on, views point at the map's own key, which outlives the walk.
    const std::string_view key = manifest->first;
    // A permission is looked up before a set, so if both share an identifier, the permission is
    // used and the set is never reached.
    if (const auto* permission = find_permission(manifest->second, ref.identifier)) {
      // The bound is checked before the push, so at most kMaxResolvedPermissions are recorded and
      // the next one reached fails the walk.
      if (out_.permissions.size() == kMaxResolvedPermissions) {
        return fail(ResolveErrorKind::too_large, "resolving reaches more than " +
                                                     std::to_string(kMaxResolvedPermissions) +
                                                     " permissions");
      }
      out_.permissions.push_back({key, permission});
      return {};
    }
    const auto* set = find_set(manifest->second, ref.identifier);
    if (set == nullptr) {
      return fail(
          ResolveErrorKind::unknown_identifier,
          "manifest " + quoted(key) + " has no permission or set " + quoted(ref.identifier));
    }
    // open_sets_ holds only the sets on the current path. A set reached again from a sibling
    // branch, after it was popped, is not a cycle; it is expanded again and its permissions
    // counted twice.
    if (std::ranges::find(open_sets_, set) != open_sets_.end()) {
      return fail(ResolveErrorKind::set_cycle,
                  "permission set " + quoted(key, set->identifier) + " contains itself");
    }
    // Counts the sets already on the path, so nesting up to 64 sets passes and a 65th fails.
    if (open_sets_.size() == kMaxSetDepth) {
      return fail(ResolveErrorKind::too_large,
                  "permission sets nested more than " + std::to_string(kMaxSetDepth) + " deep");
    }
    open_sets_.push_back(set);
    for (const auto& member : set->members) {
      // An unqualified member resolves against this set's own manifest key, not the application's
      // manifest.
      auto member_ref = parse_permission_ref(member, key);
      if (!member_ref) {
        // Only a member that does not parse gets this prefix, e.g. "in set \"fs:default\": empty
        // identifier". Errors from deeper visits pass through unchanged.
        member_ref.error().message =
            "in set " + quoted(key, set->identifier) + ": " + member_ref.error().message;
        return std::unexpected(std::move(member_ref.error()));
      }
      if (auto done = visit(*member_ref); !done) return done;
    }
    // Popped after all members are done, so later siblings may include this set again without it
    // counting as a cycle.
    open_sets_.pop_back();
    return {};
  }

  // Callable only on an rvalue, because it moves out_ away. Scope pointers address elements of
  // each permission's own vector inside the manifests.
  Resolution finish() && {
    for (const auto& [key, permission] : out_.permissions) {
      for (const auto& name : permission->allowed_commands) out_.allowed.push_back({key, name});
      for (const auto& name : permission->denied_commands) out_.denied.push_back({key, name});
      if (permission->scope_allow) {
        for (const auto& value : *permission->scope_allow)
          out_.scope_allow.push_back({key, &value});
      }
      if (permission->scope_deny) {
        for (const auto& value : *permission->scope_deny) out_.scope_deny.push_back({key, &value});
      }
    }
    return std::move(out_);
  }

 private:
  const AclManifests& manifests_;
  std::vector<const AclPermissionSet*> open_sets_;  // the sets being expanded, outermost first
  Resolution out_;
};

}  // namespace

std::expected<PermissionRef, ResolveError> parse_permission_ref(std::string_view text,
                                                                std::string_view home) {
  // The last colon is used so that keys containing colons, such as "core:window", stay whole.
  // "fs:" and ":x" both fail below.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    if (text.empty()) return fail(ResolveErrorKind::malformed_identifier, "empty identifier");
    return PermissionRef{home, text};
  }
  const PermissionRef ref{text.substr(0, colon), text.substr(colon + 1)};
  if (ref.manifest.empty() || ref.identifier.empty()) {
    return fail(ResolveErrorKind::malformed_identifier,
                quoted(text) + " is not of the form MANIFEST:IDENTIFIER");
  }
  return ref;
}

std::expected<Resolution, ResolveError> resolve(const AclManifests& manifests, PermissionRef ref) {
  Resolver resolver(manifests);
  if (auto done = resolver.visit(ref); !done) return std::unexpected(std::move(done.error()));
  return std::move(resolver).finish();
}

std::expected<Resolution, ResolveError> resolve(const AclManifests& manifests,
                                                std::string_view reference) {
  // Uses the default home, so an unqualified reference names an entry of the application's
  // manifest.
  const auto ref = parse_permission_ref(reference);
  if (!ref) return std::unexpected(ref.error());
  return resolve(manifests, *ref);
}

}  // namespace toolkit::acl
