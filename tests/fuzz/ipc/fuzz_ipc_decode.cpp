// Fuzzes what a page controls on the native side of the bridge: the decoding of a posted message
// (JSON text, base64 bytes) and the argument readers of the application's dispatcher.
//
// Checks, besides the sanitizers: the JSON parser accepts only what the general-purpose parser
// accepts, with the same value; with byte arrays on it takes and refuses the same texts, with the
// same errors and values; the head read for the access check is the decoded message's; a decoded
// call has an object or bytes payload; the dispatcher
// answers every call of its two commands exactly once, and calls a body only with arguments that
// read back to the payload.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/dispatch_app_command.h"
#include "toolkit/ipc/args.h"
#include "toolkit/ipc/json_parse.h"
#include "toolkit/ipc/message.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check_parser(std::string_view text) {
  auto ours = toolkit::ipc::parse_json(text);
  auto with_bytes = toolkit::ipc::parse_json(text, {.byte_arrays = true});
  require(with_bytes.has_value() == ours.has_value());
  if (!ours) {
    require(ours.error().offset <= text.size() && !ours.error().reason.empty());
    require(with_bytes.error().offset == ours.error().offset &&
            with_bytes.error().reason == ours.error().reason);
    return;
  }
  require(toolkit::ipc::plain_json(*with_bytes) == *ours);
  auto theirs = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  require(!theirs.is_discarded());
  require(*ours == theirs);
}

void dispatch(std::string_view command, toolkit::ipc::Payload payload) {
  int answers = 0;
  int bodies = 0;
  const shell::AppCommandBodies fake{
      .print_raw_data = [&](std::string,
                            std::vector<std::uint8_t>) -> std::expected<void, std::string> {
        ++bodies;
        return {};
      },
      .list_system_printers = [&]() -> std::expected<std::vector<std::string>, std::string> {
        ++bodies;
        return std::vector<std::string>{"A"};
      }};
  toolkit::ipc::Invoke call{.command = std::string(command),
                            .payload = std::move(payload),
                            .responder = toolkit::ipc::Responder([&](toolkit::ipc::Reply reply) {
                              ++answers;
                              require(reply.ok == (bodies == 1));
                            }),
                            .source = {}};
  // Read the arguments the way the dispatcher will, to know whether the body may run.
  const bool readable =
      command != "print_raw_data" ||
      (toolkit::ipc::read_arg<std::string>(call, "printerName").has_value() &&
       toolkit::ipc::read_arg<std::vector<std::uint8_t>>(call, "data").has_value());
  require(shell::serve_app_command(call, fake));
  require(answers == 1 && bodies == (readable ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_parser(text);

  const auto head = toolkit::ipc::read_message_head(text);
  if (auto message = toolkit::ipc::decode_message(text)) {
    // The head that the access check is given belongs to the message that is then served.
    if (head) require(toolkit::ipc::same_head(*head, *message));
    if (const auto* args = std::get_if<nlohmann::json>(&message->payload)) {
      require(args->is_object());
    }
    // The dispatcher's two commands with whatever payload the page sent.
    dispatch("print_raw_data", message->payload);
    dispatch("list_system_printers", std::move(message->payload));
  }
  // The text itself as the arguments of print_raw_data, when it is an object.
  if (auto parsed = toolkit::ipc::parse_json(text); parsed && parsed->is_object()) {
    dispatch("print_raw_data", std::move(*parsed));
  }
  return 0;
}
