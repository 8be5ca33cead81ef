// The opener's URL scopes: which addresses its command may open.
#pragma once

#include <string_view>

#include "toolkit/acl/capability.h"

namespace toolkit::plugins::opener {

// True when `url` is admitted: some `url` pattern of an allow list matches it and no pattern of a
// deny list does. Patterns are globs over the whole address ("https://*", "mailto:*"): `*` any run
// of characters, `?` one character, `[...]` a set. The scopes are the command scopes of the
// grants that admitted the call and the plugin's global scope.
bool url_in_scope(std::string_view url, const acl::CallAccess& access);

}  // namespace toolkit::plugins::opener
