/*
 * Builds a plugin named "fs" with no set-up, commands or page script.
 */
#include "toolkit/plugins/fs.h"

namespace toolkit::plugins::fs {

std::expected<Plugin, std::string> build() {
  return PluginBuilder("fs").build();
}

}  // namespace toolkit::plugins::fs
