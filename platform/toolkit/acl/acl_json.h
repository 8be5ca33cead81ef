// JSON forms of the access-control records, every map in its own iteration order.
#pragma once

#include <nlohmann/json.hpp>

#include "toolkit/acl/capability.h"
#include "toolkit/acl/manifest.h"

namespace toolkit::acl {

nlohmann::ordered_json to_json(const AclPermission& permission);
nlohmann::ordered_json to_json(const AclPermissionSet& set);
nlohmann::ordered_json to_json(const AclManifests& manifests);
nlohmann::ordered_json to_json(const CommandGrant& grant);
nlohmann::ordered_json to_json(const AppCapability& capability);

}  // namespace toolkit::acl
