/*
 * Routes one decoded call to whatever serves it. route_call wraps route in exception handling.
 * route serves channel data directly. Every other call first passes admit, which runs
 * access_check. Plugin commands then go to the named plugin's handler and the rest to the
 * application's dispatcher. Each failure rejects through the call's responder. release_payload
 * empties a JSON payload's containers iteratively, bottom-up.
 */
#include "toolkit/ipc/route.h"

#include <exception>
#include <optional>

#include "toolkit/app/panic.h"
#include "toolkit/ipc/args.h"
#include "toolkit/ipc/channel.h"
#include "url/url.h"

namespace toolkit::ipc {
namespace {

using Json = nlohmann::json;

void serve_channel_data(AppHandle& app, Invoke call) {
  auto id = read_arg<std::uint64_t>(call, "id");
  // A missing or unreadable `id` rejects with the argument reader's error text.
  if (!id) return call.responder.reject(std::move(id.error()));
  auto value = channels(app).take(*id);
  if (!value) {
    return call.responder.reject("channel " + std::to_string(*id) + " has no data");
  }
  call.responder.resolve(std::move(*value));
}

// The access check of one call; false when it is refused (the call is then answered).
bool admit(AppHandle& app, Invoke& call) {
  const auto& authority = app.app().context().access_authority;
  auto grants = access_check(authority, call.command, call.source);
  if (!grants) {
    call.responder.reject(not_allowed_text(call.command));
    return false;
  }
  // Grants are attached only when there are some; a call that passed without the check keeps its
  // access untouched.
  if (!grants->empty()) call.access = authority.access(call.command, std::move(*grants));
  return true;
}

void route(AppHandle& app, Invoke& call) {
  // Channel data bypasses admit, consistent with access_check returning empty grants for it.
  if (call.command == kChannelDataCommand) return serve_channel_data(app, std::move(call));
  if (!admit(app, call)) return;
  const auto plugin = acl::plugin_of(call.command);

  if (plugin) {
    // "plugin:" + NAME + "|" + CMD
    const std::string_view name = call.command;
    // For "plugin:fs|read" with plugin "fs", the offset is 7 for "plugin:" plus 2 plus 1 for '|',
    // giving 10, which leaves "read".
    const auto command = name.substr(7 + plugin->size() + 1);
    const Plugin* target = app.app().plugin(*plugin);
    if (target != nullptr) {
      // The handler must exist and also be non-empty before it is invoked.
      if (auto handler = target->commands.find(std::string(command));
          handler != target->commands.end() && handler->second) {
        return handler->second(app, std::move(call));
      }
    }
    return call.responder.reject(not_found_text(call.command));
  }

  const auto& dispatcher = app.app().dispatcher();
  // The name is copied now because it is still needed for the not-found text after the dispatcher
  // may have moved from the call.
  const std::string command = call.command;  // the dispatcher may consume the call
  if (!dispatcher || !dispatcher(call)) {
    call.responder.reject(not_found_text(command));
  }
  // Runs after dispatch whether the call was served or rejected, on whatever the payload still
  // holds.
  release_payload(call.payload);
}

}  // namespace

std::optional<std::vector<acl::CommandGrant>> access_check(const acl::RuntimeAuthority& authority,
                                                           std::string_view command,
                                                           const CallSource& source) {
  if (command == kChannelDataCommand) return std::vector<acl::CommandGrant>{};
  // The application's own commands from local pages skip the check only when the authority does
  // not check them.
  if (!acl::plugin_of(command) && source.local && !authority.checks_app_commands()) {
    return std::vector<acl::CommandGrant>{};
  }
  if (source.local) {
    return authority.check(command, source.window_label, source.webview_label, acl::LocalPage{});
  }
  auto page = url::parse(source.url);
  // A source address that does not parse is refused outright.
  if (!page) return std::nullopt;
  return authority.check(command, source.window_label, source.webview_label,
                         acl::RemotePage{*page});
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

void route_call(AppHandle& app, Invoke call) {
  try {
    route(app, call);
  } catch (const Panic&) {
    // Rethrown so that a panic is never turned into an ordinary rejection.
    throw;
  } catch (const std::exception& error) {
    call.responder.reject(std::string(error.what()));
  } catch (...) {
    call.responder.reject("the command failed");
  }
}

void release_payload(Payload& payload) {
  auto* root = std::get_if<Json>(&payload);
  if (root == nullptr) {
    // Non-JSON payloads (decoded bytes) are simply reset to a null JSON value.
    payload = Json();
    return;
  }
  // The JSON library tears a container down by first moving all of its elements into a second
  // vector; for a flat array of a million numbers that doubles the cost. Containers are emptied
  // here bottom-up instead, so that it only ever meets empty ones.
  std::vector<Json> pending;
  pending.push_back(std::move(*root));
  // The root has been moved out, so resetting the payload costs nothing.
  payload = Json();
  while (!pending.empty()) {
    Json value = std::move(pending.back());
    pending.pop_back();
    if (value.is_array()) {
      auto& elements = value.get_ref<Json::array_t&>();
      for (auto& element : elements) {
        // Only nested containers are queued; scalars go with clear(). A flat array of a million
        // numbers therefore queues nothing and is emptied in one pass.
        if (element.is_structured()) pending.push_back(std::move(element));
      }
      elements.clear();
    } else if (value.is_object()) {
      auto& members = value.get_ref<Json::object_t&>();
      for (auto& [key, member] : members) {
        if (member.is_structured()) pending.push_back(std::move(member));
      }
      members.clear();
    }
  }
}

}  // namespace toolkit::ipc
