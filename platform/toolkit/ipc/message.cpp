/*
 * Turns the bridge script's posted JSON text into a Message, and a Reply back into JSON text.
 * decode_message parses with byte arrays on, then checks the members one by one and moves the
 * strings it keeps out of the parsed tree rather than copying them. read_message_head reads only
 * `url` and `cmd` by stepping over the text, so access can be judged before the payload is parsed.
 * same_head then ties that head to the message decoded from the same text. encode_reply turns byte
 * arrays back into plain arrays before dumping.
 */
#include "toolkit/ipc/message.h"

#include "toolkit/ipc/base64.h"
#include "toolkit/ipc/json_parse.h"

namespace toolkit::ipc {
namespace {

using Json = nlohmann::json;

std::unexpected<std::string> invalid(std::string_view reason) {
  return std::unexpected("invalid IPC message: " + std::string(reason));
}

}  // namespace

std::expected<Message, std::string> decode_message(std::string_view text) {
  // With byte arrays on, a long array of 0–255 integers inside `args` arrives as one binary value
  // instead of one JSON value per element.
  auto parsed = parse_json(text, {.byte_arrays = true});
  if (!parsed) {
    return invalid("not JSON (" + parsed.error().reason + " at byte " +
                   std::to_string(parsed.error().offset) + ")");
  }
  Json& root = *parsed;
  if (!root.is_object()) return invalid("not an object");

  auto url = root.find("url");
  if (url == root.end() || !url->is_string()) return invalid("`url` must be a string");
  auto call = root.find("call");
  if (call == root.end() || !call->is_object()) return invalid("`call` must be an object");

  Message message;
  message.url = std::move(url->get_ref<std::string&>());

  auto cmd = call->find("cmd");
  // An empty `cmd` is refused here, as read_message_head also refuses it.
  if (cmd == call->end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return invalid("`cmd` must be a non-empty string");
  }
  message.command = std::move(cmd->get_ref<std::string&>());

  auto args = call->find("args");
  auto bytes = call->find("bytes");
  // Both absence tests are equal exactly when both members are given or both are missing: with
  // `args` and `bytes` both present, each test is false, false equals false, and the message is
  // refused.
  if ((args == call->end()) == (bytes == call->end())) {
    return invalid("exactly one of `args` and `bytes` must be given");
  }
  if (args != call->end()) {
    if (!args->is_object()) return invalid("`args` must be an object");
    message.payload = std::move(*args);
  } else {
    if (!bytes->is_string()) return invalid("`bytes` must be a base64 string");
    auto decoded = decode_base64(bytes->get_ref<const std::string&>());
    if (!decoded) return invalid("`bytes` must be a base64 string");
    message.payload = std::move(*decoded);
  }

  if (auto headers = call->find("headers"); headers != call->end()) {
    if (!headers->is_object()) return invalid("`headers` must be an object of strings");
    for (auto& [name, value] : headers->items()) {
      if (!value.is_string()) return invalid("`headers` must be an object of strings");
      // The parser refuses duplicate keys, so each header name arrives at most once.
      message.headers.insert_or_assign(name, std::move(value.get_ref<std::string&>()));
    }
  }
  return message;
}

std::optional<MessageHead> read_message_head(std::string_view text) {
  // Both searches start at offset 0, the root object's '{', so `url` and `call` may come in either
  // order relative to each other.
  const auto url = find_member(text, 0, "url");
  if (!url) return std::nullopt;
  auto url_text = read_string_at(text, *url);
  if (!url_text) return std::nullopt;
  const auto call = find_member(text, 0, "call");
  if (!call) return std::nullopt;
  // The value offset of `call` is where its own '{' stands, so `cmd` is looked up inside that
  // object only.
  const auto cmd = find_member(text, *call, "cmd");
  if (!cmd) return std::nullopt;
  auto command = read_string_at(text, *cmd);
  if (!command || command->empty()) return std::nullopt;
  return MessageHead{.url = std::move(*url_text), .command = std::move(*command)};
}

bool same_head(const MessageHead& head, const Message& message) {
  return head.url == message.url && head.command == message.command;
}

namespace {

// Recursive search that stops at the first byte array found; iterating an object visits its member
// values.
bool holds_byte_array(const Json& value) {
  if (is_byte_array(value)) return true;
  if (value.is_array() || value.is_object()) {
    for (const auto& element : value) {
      if (holds_byte_array(element)) return true;
    }
  }
  return false;
}

}  // namespace

std::string encode_reply(const Reply& reply) {
  // Replies carry only what native code made; invalid UTF-8 in a text is replaced, not fatal. A
  // command may pass on parts of its arguments, byte arrays among them: those go out as arrays.
  const auto dump = [&](const Json& value) {
    // Compact output, non-ASCII kept as is, and invalid UTF-8 replaced instead of raising.
    return Json{{"ok", reply.ok}, {"value", value}}.dump(-1, ' ', false,
                                                         Json::error_handler_t::replace);
  };
  // plain_json is called only when a byte array is present, so ordinary replies are dumped without
  // building a converted tree.
  return holds_byte_array(reply.value) ? dump(plain_json(reply.value)) : dump(reply.value);
}

}  // namespace toolkit::ipc
