/*
 * Builds a plugin named "process" with no set-up, commands or page script.
 */
#include "toolkit/plugins/process.h"

namespace toolkit::plugins::process {

std::expected<Plugin, std::string> build() {
  return PluginBuilder("process").build();
}

}  // namespace toolkit::plugins::process
