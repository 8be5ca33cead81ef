#include "toolkit/plugins/dialog.h"

namespace toolkit::plugins::dialog {

std::expected<Plugin, std::string> build() { return PluginBuilder("dialog").build(); }

}  // namespace toolkit::plugins::dialog
