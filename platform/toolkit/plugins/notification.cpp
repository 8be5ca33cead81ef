/*
 * Builds a plugin named "notification" with no set-up, commands or page script.
 */
#include "toolkit/plugins/notification.h"

namespace toolkit::plugins::notification {

std::expected<Plugin, std::string> build() {
  return PluginBuilder("notification").build();
}

}  // namespace toolkit::plugins::notification
