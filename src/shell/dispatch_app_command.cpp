#include "shell/dispatch_app_command.h"

#include <string_view>

#include "toolkit/ipc/args.h"
#include "toolkit/ipc/route.h"

namespace shell {
namespace {

constexpr std::string_view kPrintRawData = "print_raw_data";
constexpr std::string_view kListSystemPrinters = "list_system_printers";

void print_raw_data(toolkit::ipc::Invoke& call, const AppCommandBodies& bodies) {
  auto printer_name = toolkit::ipc::read_arg<std::string>(call, kPrintRawData, "printerName");
  if (!printer_name) return call.responder.reject(std::move(printer_name.error()));
  // The bytes are moved out of the call, not copied: a label may be tens of megabytes.
  auto data = toolkit::ipc::take_bytes_arg(call, kPrintRawData, "data");
  if (!data) return call.responder.reject(std::move(data.error()));
  auto reply = bodies.print_raw_data(std::move(*printer_name), std::move(*data));
  if (!reply) return call.responder.reject(std::move(reply.error()));
  call.responder.resolve(nullptr);
}

void list_system_printers(toolkit::ipc::Invoke& call, const AppCommandBodies& bodies) {
  auto reply = bodies.list_system_printers();
  if (!reply) return call.responder.reject(std::move(reply.error()));
  call.responder.resolve(std::move(*reply));
}

}  // namespace

bool serve_app_command(toolkit::ipc::Invoke& call, const AppCommandBodies& bodies) {
  // Exact, case-sensitive, byte-for-byte names; std::string_view compares the lengths first.
  const std::string_view name = call.command;
  if (name == kPrintRawData) {
    print_raw_data(call, bodies);
  } else if (name == kListSystemPrinters) {
    list_system_printers(call, bodies);
  } else {
    return false;
  }
  // Release what is left of the call; the responder has answered.
  toolkit::ipc::release_payload(call.payload);
  return true;
}

toolkit::CommandDispatcher app_command_dispatcher(AppCommandBodies bodies) {
  return [bodies = std::move(bodies)](toolkit::ipc::Invoke& call) {
    return serve_app_command(call, bodies);
  };
}

bool dispatch_app_command(toolkit::ipc::Invoke& call) {
  static const AppCommandBodies bodies = printing_command_bodies();
  return serve_app_command(call, bodies);
}

}  // namespace shell
