#pragma once

#include <string_view>

#include "crashreport/hub.h"

namespace shell {

// The whole start-up: error reporting, the application with its plugins and set-up hook, the
// context built on its own thread, then the main loop. On a normal run it never returns: the
// loop ends the process with the application's exit code.
void run_app();

// Steps 1-3 of run_app: the release, the DSN parsed from `dsn_text` (a text that does not parse
// panics with "invalid value for DSN" before anything is set up), the client's settings, the
// client created and bound process-wide, and the panic hook that reports every panic. The
// returned guard closes the client when released.
crashreport::ClientGuard start_crash_reporting(std::string_view dsn_text);

}  // namespace shell
