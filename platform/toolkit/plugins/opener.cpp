#include "toolkit/plugins/opener.h"

namespace toolkit::plugins::opener {

std::expected<Plugin, std::string> build() { return PluginBuilder("opener").build(); }

}  // namespace toolkit::plugins::opener
