#include "context/manifests.h"

namespace context {

toolkit::acl::AclManifests build_acl_manifests() { return {}; }

}  // namespace context
