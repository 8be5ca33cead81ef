// The runtime authority: holds the manifests and the resolved capability, and decides for every
// command call of a page whether it is allowed.
#pragma once

#include <mutex>

#include "toolkit/acl/capability.h"
#include "toolkit/acl/manifest.h"

namespace toolkit::acl {

class RuntimeAuthority {
 public:
  RuntimeAuthority(AclManifests manifests, AppCapability capability)
      : manifests_(std::move(manifests)), capability_(std::move(capability)) {}

  RuntimeAuthority(RuntimeAuthority&& other) noexcept
      : manifests_(std::move(other.manifests_)), capability_(std::move(other.capability_)) {}

  const AclManifests& manifests() const { return manifests_; }
  const AppCapability& capability() const { return capability_; }

 private:
  mutable std::mutex mutex_;
  AclManifests manifests_;
  AppCapability capability_;
};

}  // namespace toolkit::acl
