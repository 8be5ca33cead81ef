// Routing of one decoded call: the access check, then the plugin or the application's dispatcher.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/acl/runtime_authority.h"
#include "toolkit/app/app.h"
#include "toolkit/ipc/invoke.h"

namespace toolkit::ipc {

// "Command " + command + " not allowed by ACL"
std::string not_allowed_text(std::string_view command);
// "Command " + command + " not found"
std::string not_found_text(std::string_view command);

// The access decision for a call of `command` from `source`: nothing when it is refused;
// otherwise the grants that admit it, which are empty for a call that passes without the check
// (the channel-data command, and the application's own commands from local pages when the
// capability does not check those).
std::optional<std::vector<acl::CommandGrant>> access_check(const acl::RuntimeAuthority& authority,
                                                           std::string_view command,
                                                           const CallSource& source);

// Answers `call` exactly once, directly or through the command that serves it:
//  - the channel-data command is served without the access check;
//  - every other call is checked against the runtime authority with the calling frame's own
//    address: plugin commands always, the application's own commands for remote pages always and
//    for local pages when the capability says so; a refused call is rejected with
//    not_allowed_text();
//  - "plugin:NAME|CMD" goes to command CMD of plugin NAME, any other name to the application's
//    dispatcher; a command that nothing serves is rejected with not_found_text().
// Call on the main thread. A toolkit::Panic from a command passes through; any other exception is
// caught and rejects the call if it is still unanswered.
void route_call(AppHandle& app, Invoke call);

// Releases a payload. Cheaper than letting it go out of scope for the large flat arrays of a byte
// payload sent as JSON.
void release_payload(Payload& payload);

}  // namespace toolkit::ipc
