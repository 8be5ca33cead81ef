// The messages between the bridge script of the isolated world and native code.
//
// A call, as the bridge script posts it (one JSON text):
//   {"url": "<the calling frame's own address>",
//    "call": {"id": <number>, "cmd": "<command>",
//             "args": {...}            a JSON object, or
//             "bytes": "<base64>",     raw bytes; exactly one of the two
//             "headers": {"name": "value", ...}}}   optional
// A reply (one JSON text), which the bridge script hands back to the frame that asked:
//   {"ok": true, "value": <value>} or {"ok": false, "value": <error value>}
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "toolkit/ipc/invoke.h"

namespace toolkit::ipc {

struct Message {
  std::string url;
  std::string command;
  Payload payload;
  std::map<std::string, std::string> headers;
};

// Decodes one posted message. The error text says what is wrong with it.
std::expected<Message, std::string> decode_message(std::string_view text);

// The JSON text of a reply.
std::string encode_reply(const Reply& reply);

}  // namespace toolkit::ipc
