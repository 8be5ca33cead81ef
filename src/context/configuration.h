#pragma once

#include "toolkit/app/config.h"

namespace context {

// The application's configuration: product, window `main`, bundle and plugin settings.
toolkit::AppConfiguration build_configuration();

// The package information.
toolkit::PackageDetails build_package_details();

}  // namespace context
