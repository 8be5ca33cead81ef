#pragma once

#include <expected>
#include <string>

#include "toolkit/app/plugin.h"

namespace shell {

// The plugin, or the panic "valid plugin" when it could not be built.
toolkit::Plugin valid_plugin(std::expected<toolkit::Plugin, std::string> built);

}  // namespace shell
