#pragma once

#include "toolkit/ipc/invoke.h"

namespace shell {

// The application's own commands. Returns false, leaving the call unanswered, for any other name.
bool dispatch_app_command(toolkit::ipc::Invoke& call);

}  // namespace shell
