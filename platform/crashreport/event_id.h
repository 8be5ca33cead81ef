// Event identifiers: random version-4 UUIDs written as 32 lower-case hex digits.
#pragma once

#include <string>

namespace crashreport {

std::string new_event_id();

}  // namespace crashreport
