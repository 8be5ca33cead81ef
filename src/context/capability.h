#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolkit/acl/capability.h"

namespace context {

// The commands granted to window `main`, by identifier.
std::map<std::string, std::vector<toolkit::acl::CommandGrant>> build_command_grants(
    const toolkit::acl::AclManifests& manifests);

// The command scopes that grants refer to by id.
std::map<std::uint64_t, toolkit::acl::CommandScope> build_command_scopes();

// The scopes that hold for every command of the file-system and opener plugins.
std::map<std::string, toolkit::acl::GlobalScope> build_global_scopes();

}  // namespace context
