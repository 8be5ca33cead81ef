// The "contexts" integration: what the event says about the system and the application.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "crashreport/timestamp.h"

namespace crashreport {

// os (uname and os-release), device (architecture, memory) and app (start time, name and
// version from "NAME@VERSION" of the release). The host name is added as the device's name
// only with `with_host_name` (personal data).
nlohmann::json default_contexts(std::string_view release, Clock::time_point app_start,
                                bool with_host_name);

// KEY=VALUE lines of os-release(5); values may be quoted and escaped.
std::map<std::string, std::string> parse_os_release(std::string_view text);

}  // namespace crashreport
