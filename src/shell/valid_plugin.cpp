/*
 * Unwraps a built plugin, panicking with a fixed message when building failed.
 */
#include "shell/valid_plugin.h"

#include "toolkit/app/panic.h"

namespace shell {

toolkit::Plugin valid_plugin(std::expected<toolkit::Plugin, std::string> built) {
  if (!built) toolkit::panic("valid plugin");
  return std::move(*built);
}

}  // namespace shell
