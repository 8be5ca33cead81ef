#include "toolkit/ipc/bridge.h"

#include "toolkit/ipc/message.h"
#include "toolkit/ipc/origin.h"
#include "toolkit/ipc/route.h"

namespace toolkit::ipc {
namespace {
#include "toolkit/ipc/bridge_scripts.inc"
}  // namespace

std::string_view bridge_world_script() {
  return kBridgeWorld;
}
std::string_view page_api_script() {
  return kPageApi;
}

void handle_message(AppHandle& app, std::string_view window_label, std::string_view webview_label,
                    std::string_view message_json, Responder responder) {
  // The access check comes first, on the frame's address and the command alone, so that a
  // refused call costs the same whatever it carries: its payload is never read.
  if (auto head = read_message_head(message_json)) {
    const bool local = is_local_page(head->url);
    const CallSource source{.window_label = std::string(window_label),
                            .webview_label = std::string(webview_label),
                            .url = std::move(head->url),
                            .local = local};
    if (!access_check(app.app().context().access_authority, head->command, source)) {
      return responder.reject(not_allowed_text(head->command));
    }
  }
  // Admitted, or a message whose head is not where the bridge script puts it: read it all. The
  // call is checked again on what was read.
  auto message = decode_message(message_json);
  if (!message) return responder.reject(std::move(message.error()));
  const bool local = is_local_page(message->url);
  route_call(app, Invoke{.command = std::move(message->command),
                         .payload = std::move(message->payload),
                         .responder = std::move(responder),
                         .source = CallSource{.window_label = std::string(window_label),
                                              .webview_label = std::string(webview_label),
                                              .url = std::move(message->url),
                                              .local = local},
                         .access = {},
                         .headers = std::move(message->headers)});
}

}  // namespace toolkit::ipc
