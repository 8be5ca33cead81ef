#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "toolkit/app/app.h"

namespace shell {

// The set-up hook: opens the window `main` on the hosted sign-in page https://PRODUCT_DOMAIN/giris
// with developer tools off and handle_navigation attached. Works on a copy of the first window
// entry labelled "main"; the configuration stays as it is. Returns the window builder's error.
// Panics when the start address does not parse ("Geçersiz masaüstü uygulama URL'si `...`: reason")
// and when there is no entry labelled "main" ("main window config missing").
std::expected<void, std::string> setup_main_window(toolkit::AppHandle& app);

// The same with another start address (the build's, settings::start_url, is fixed).
std::expected<void, std::string> setup_main_window_on(toolkit::AppHandle& app,
                                                      std::string_view start_url_text);

}  // namespace shell
