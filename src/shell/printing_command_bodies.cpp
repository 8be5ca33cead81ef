/*
 * Supplies the command bodies that forward each printing command to the printing library, moving
 * the printer name and data onward.
 */
#include "printing/list_system_printers.h"
#include "printing/print_raw_data.h"
#include "shell/dispatch_app_command.h"

namespace shell {

AppCommandBodies printing_command_bodies() {
  return {.print_raw_data =
              [](std::string printer_name, std::vector<std::uint8_t> data) {
                return printing::print_raw_data(std::move(printer_name), std::move(data));
              },
          .list_system_printers = [] { return printing::list_system_printers(); }};
}

}  // namespace shell
