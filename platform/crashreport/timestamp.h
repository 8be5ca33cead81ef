// Time stamps as the protocol writes them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace crashreport {

using Clock = std::chrono::system_clock;

// RFC 3339 in UTC with microseconds: "2026-01-01T00:00:00.000000Z".
std::string rfc3339(Clock::time_point time);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"), as in Retry-After.
std::optional<Clock::time_point> parse_http_date(std::string_view text);

}  // namespace crashreport
