// The contract between the neutral window builder and the one backend compiled in.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "toolkit/webview/window_builder.h"

namespace toolkit::webview::backend {

// Makes the window and its web view, shows it and starts loading options.start_address. The
// application takes ownership of the result; the backend removes the window from the application
// when it is closed.
std::expected<std::shared_ptr<Window::Impl>, std::string> build_window(const AppHandle& app,
                                                                       WindowOptions options);

}  // namespace toolkit::webview::backend
