// Everything besides code that the framework needs to run one application.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/acl/runtime_authority.h"
#include "toolkit/app/assets.h"
#include "toolkit/app/config.h"
#include "toolkit/app/image.h"

namespace toolkit {

struct AppContext {
  AppConfiguration configuration;
  PackageDetails package_details;
  std::optional<std::vector<std::uint8_t>> application_icon;
  std::optional<Image> default_window_icon;
  acl::RuntimeAuthority access_authority;
  std::unique_ptr<AssetProvider> assets;
  std::optional<std::vector<std::string>> page_scripts;
};

}  // namespace toolkit
