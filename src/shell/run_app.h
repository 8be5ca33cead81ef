#pragma once

namespace shell {

// The whole start-up: error reporting, the application with its plugins and set-up hook, the
// context built on its own thread, then the main loop. On a normal run it never returns: the
// loop ends the process with the application's exit code.
void run_app();

}  // namespace shell
