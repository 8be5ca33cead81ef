// Rate limits announced by the service: a 429 with Retry-After, or X-Sentry-Rate-Limits on any
// response. While a category is limited its items are dropped, never retried.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace crashreport {

enum class Category : std::uint8_t { error, default_, transaction, session, attachment };
inline constexpr std::size_t kCategoryCount = 5;

// The category an envelope item counts against; nullopt for items that are never limited
// (client reports).
std::optional<Category> category_of_item(std::string_view item_type);

class RateLimits {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes the limits of one response. `retry_after` and `rate_limits` are the header values
  // when present; `wall_now` converts an HTTP-date in Retry-After.
  void update(long status, std::optional<std::string_view> retry_after,
              std::optional<std::string_view> rate_limits, Clock::time_point now,
              std::chrono::system_clock::time_point wall_now = std::chrono::system_clock::now());

  bool is_limited(Category category, Clock::time_point now) const;
  // True when any category is limited.
  bool any_limited(Clock::time_point now) const;

 private:
  void limit(std::optional<Category> category, Clock::duration duration, Clock::time_point now);
  void apply_header(std::string_view header, Clock::time_point now);

  std::array<Clock::time_point, kCategoryCount> until_{};
};

}  // namespace crashreport
