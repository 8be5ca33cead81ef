// The capability of window `main`, resolved from the permissions it is granted.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/acl/capability.h"

namespace context {

// One permission (or set) granted to window `main`, as a capability names it
// ("core:default", "dialog:allow-ask", "allow-print-raw-data"), with an optional URL scope that
// holds for the commands it allows through this grant only.
struct GrantedPermission {
  std::string_view reference;
  std::optional<std::string_view> scope_url = std::nullopt;
};

// The permissions of window `main`, in order. A command that several of them allow gets one group
// of grants from each; a permission with a scope gets the next scope id, counting from 1.
std::span<const GrantedPermission> main_window_permissions();

// The remote origins of every grant, after the local one: `product_domain`, its sub-domains, and
// the sub-domains of `hosting_domain`; URL pattern constructor strings.
std::array<std::string, 3> remote_origin_patterns();

// The commands granted to window `main`, by identifier: each permission resolved against the
// manifests, and each command it allows given a group of four grants (local pages, then the three
// remote origins) for window `main`. Every pattern is compiled here; one that does not compile, or
// a permission that does not resolve, panics.
toolkit::acl::CommandGrants build_command_grants(const toolkit::acl::AclManifests& manifests);

// The command scopes that grants refer to by id.
std::map<std::uint64_t, toolkit::acl::CommandScope> build_command_scopes();

// The scopes that hold for every command of the file-system and opener plugins.
toolkit::acl::ByteMap<toolkit::acl::GlobalScope> build_global_scopes();

}  // namespace context
