// The command bridge between a web view's pages and native code.
//
// The window backend injects two scripts at document start into every frame:
//  - bridge_world_script() in the isolated script world kScriptWorld, where it alone can post to
//    the message handler kMessageHandler (registered with replies for that world only). It stamps
//    every call with its own frame's address, which page code cannot forge.
//  - page_api_script() in the page's world: window.__toolkit.invoke(cmd, args, options), which
//    hands calls to the isolated script and settles the returned promise with the reply; args is
//    a JSON object, a Uint8Array or an ArrayBuffer, options may carry `headers`.
// For every message (its JSON text: message.h) the backend calls handle_message() on the main
// thread with a responder that delivers the reply to the frame that asked: as the string value
// encode_reply(reply) for either outcome; a post that fails with an error message instead is taken
// by the isolated script as a rejection with that message.
#pragma once

#include <string_view>

#include "toolkit/app/app.h"
#include "toolkit/ipc/invoke.h"

namespace toolkit::ipc {

inline constexpr const char* kScriptWorld = "toolkit-bridge";
inline constexpr const char* kMessageHandler = "toolkitInvoke";

std::string_view bridge_world_script();
std::string_view page_api_script();

// Decodes one message posted by the isolated script, checks it against the runtime authority with
// the calling frame's own address, and routes it to a plugin or the application's dispatcher.
// Every message is answered exactly once through `responder`, also when it cannot be decoded.
void handle_message(AppHandle& app, std::string_view window_label, std::string_view webview_label,
                    std::string_view message_json, Responder responder);

}  // namespace toolkit::ipc
