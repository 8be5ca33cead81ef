#include "shell/dispatch_app_command.h"

namespace shell {

bool dispatch_app_command(toolkit::ipc::Invoke&) { return false; }

}  // namespace shell
