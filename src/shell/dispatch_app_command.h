// The application's own commands, `print_raw_data` and `list_system_printers`, as the command
// bridge hands them over after the access check.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/app/app.h"
#include "toolkit/ipc/invoke.h"

namespace shell {

// The command bodies. Each returns its value or one error text (Turkish), which the dispatcher
// hands to the page as a JSON string.
struct AppCommandBodies {
  std::function<std::expected<void, std::string>(std::string printer_name,
                                                 std::vector<std::uint8_t> data)>
      print_raw_data;
  std::function<std::expected<std::vector<std::string>, std::string>()> list_system_printers;
};

// The bodies of the printing subsystem.
AppCommandBodies printing_command_bodies();

// Serves one call with `bodies`. Returns true when the name is one of the two commands and the
// call has been answered (fulfilled or rejected); false, leaving the call unanswered, for any other
// name. Runs the body synchronously on the calling thread.
bool serve_app_command(toolkit::ipc::Invoke& call, const AppCommandBodies& bodies);

// The application's dispatcher: serve_app_command with the printing subsystem's bodies.
bool dispatch_app_command(toolkit::ipc::Invoke& call);

// A dispatcher to install in the application builder, serving calls with `bodies`.
toolkit::CommandDispatcher app_command_dispatcher(AppCommandBodies bodies);

}  // namespace shell
