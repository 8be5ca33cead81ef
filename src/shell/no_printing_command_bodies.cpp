/*
 * Supplies the command bodies for builds without printing. Both commands always fail with the same
 * fixed error text, so the page gets a rejection instead of output.
 */
#include "shell/dispatch_app_command.h"

namespace shell {

AppCommandBodies printing_command_bodies() {
  return {.print_raw_data = [](std::string,
                               std::vector<std::uint8_t>) -> std::expected<void, std::string> {
            return std::unexpected("Yazdırma bu derlemede yok.");
          },
          .list_system_printers = []() -> std::expected<std::vector<std::string>, std::string> {
            return std::unexpected("Yazdırma bu derlemede yok.");
          }};
}

}  // namespace shell
