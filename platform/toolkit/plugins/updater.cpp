/*
 * Builds a plugin named "updater" with no set-up, commands or page script.
 */
#include "toolkit/plugins/updater.h"

namespace toolkit::plugins::updater {

std::expected<Plugin, std::string> build() {
  return PluginBuilder("updater").build();
}

}  // namespace toolkit::plugins::updater
