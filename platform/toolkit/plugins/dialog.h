#pragma once

#include <expected>
#include <string>

#include "toolkit/app/plugin.h"

namespace toolkit::plugins::dialog {

// Builds the plugin with its default settings.
std::expected<Plugin, std::string> build();

}  // namespace toolkit::plugins::dialog
