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
#include <optional>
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

// Decodes one posted message. The error text says what is wrong with it. Byte arrays of the
// arguments are read straight into bytes (json_parse.h).
std::expected<Message, std::string> decode_message(std::string_view text);

// What the access check needs of a message: the calling frame's address and the command.
struct MessageHead {
  std::string url;
  std::string command;
};

// Reads the head of a message without reading its payload: `url`, then `cmd` inside `call`,
// stepping over whatever members come before them (the bridge script sends them first). Nothing
// when they are not found so; decode_message() then says what is wrong, or decodes a message
// whose members come in another order. A head read here is only trusted together with the
// message that decode_message() reads from the same text (same_head()).
std::optional<MessageHead> read_message_head(std::string_view text);

// Whether a decoded message has that head.
bool same_head(const MessageHead& head, const Message& message);

// The JSON text of a reply.
std::string encode_reply(const Reply& reply);

}  // namespace toolkit::ipc
