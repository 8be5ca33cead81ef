#pragma once

#include <string_view>

namespace shell {

// "vostane-desktop@1.0.5": the package name, "@" and the version. Formatted on first use, once
// per process (a concurrent first call waits); later calls on any thread borrow the same text.
std::string_view crash_report_release();

}  // namespace shell
