#pragma once

#include "toolkit/acl/manifest.h"

namespace context {

// The access-control manifests of the application, the core and the plugins.
toolkit::acl::AclManifests build_acl_manifests();

}  // namespace context
