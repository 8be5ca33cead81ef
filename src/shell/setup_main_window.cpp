#include "shell/setup_main_window.h"

namespace shell {

std::expected<void, std::string> setup_main_window(toolkit::AppHandle&) { return {}; }

}  // namespace shell
