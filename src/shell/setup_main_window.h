#pragma once

#include <expected>
#include <string>

#include "toolkit/app/app.h"

namespace shell {

// The set-up hook: opens the window `main` on the hosted sign-in page.
std::expected<void, std::string> setup_main_window(toolkit::AppHandle& app);

}  // namespace shell
