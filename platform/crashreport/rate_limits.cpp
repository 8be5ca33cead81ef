/*
 * Tracks, per category, the steady-clock instant until which sending is blocked, filled from the
 * X-Sentry-Rate-Limits header or from a 429 response. update is the entry point: it parses the
 * header into limit calls, or falls back to Retry-After. is_limited and any_limited then compare
 * the stored instants with the caller's now.
 */
#include "crashreport/rate_limits.h"

#include <charconv>
#include <string>
#include <vector>

#include "crashreport/timestamp.h"

namespace crashreport {
namespace {

constexpr auto kDefaultRetry = std::chrono::seconds(60);

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Always yields at least one part: "" gives {""} and "a," gives {"a", ""}.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<Category> category_named(std::string_view name) {
  if (name == "error") return Category::error;
  if (name == "default") return Category::default_;
  if (name == "transaction") return Category::transaction;
  if (name == "session") return Category::session;
  if (name == "attachment") return Category::attachment;
  return std::nullopt;
}

// Whole or fractional seconds; nullopt when the text is not a non-negative number.
std::optional<RateLimits::Clock::duration> parse_seconds(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  double seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The negated comparison also rejects NaN, which from_chars accepts. The cap of 1e9 seconds,
  // about 31 years, bounds the later addition to now.
  if (ec != std::errc{} || end != text.data() + text.size() || !(seconds >= 0) || seconds > 1e9) {
    return std::nullopt;
  }
  return std::chrono::duration_cast<RateLimits::Clock::duration>(
      std::chrono::duration<double>(seconds));
}

}  // namespace

std::optional<Category> category_of_item(std::string_view item_type) {
  if (item_type == "event") return Category::error;
  if (item_type == "transaction") return Category::transaction;
  if (item_type == "session" || item_type == "sessions") return Category::session;
  if (item_type == "attachment") return Category::attachment;
  // Client reports map to no category; any unrecognised item type counts as default.
  if (item_type == "client_report") return std::nullopt;
  return Category::default_;
}

void RateLimits::limit(std::optional<Category> category, Clock::duration duration,
                       Clock::time_point now) {
  const auto until = now + duration;
  if (!category) {
    // Taking the later instant means a shorter new limit never cuts an existing one short: a
    // 60-second limit followed by a 10-second one still ends at 60 seconds.
    for (auto& slot : until_) slot = std::max(slot, until);
  } else {
    auto& slot = until_[static_cast<std::size_t>(*category)];
    slot = std::max(slot, until);
  }
}

void RateLimits::apply_header(std::string_view header, Clock::time_point now) {
  for (auto quota : split(header, ',')) {
    quota = trim(quota);
    if (quota.empty()) continue;
    const auto fields = split(quota, ':');
    const auto seconds = parse_seconds(fields[0]);
    if (!seconds) continue;
    // Example: "60:error;transaction:org" gives 60 seconds for error and transaction. "60" or
    // "60::org" names no categories and blocks every one.
    const std::string_view categories = fields.size() > 1 ? trim(fields[1]) : std::string_view();
    if (categories.empty()) {
      limit(std::nullopt, *seconds, now);
      continue;
    }
    // Unknown categories are ignored; a quota naming only unknown ones is ignored entirely.
    for (auto name : split(categories, ';')) {
      if (auto category = category_named(trim(name))) limit(category, *seconds, now);
    }
  }
}

void RateLimits::update(long status, std::optional<std::string_view> retry_after,
                        std::optional<std::string_view> rate_limits, Clock::time_point now,
                        std::chrono::system_clock::time_point wall_now) {
  // A non-blank rate-limits header wins outright, and Retry-After and the status are then ignored,
  // even on a 429.
  if (rate_limits && !trim(*rate_limits).empty()) {
    apply_header(*rate_limits, now);
    return;
  }
  if (status != 429) return;
  // A 429 without a usable Retry-After blocks every category for 60 seconds.
  Clock::duration wait = kDefaultRetry;
  if (retry_after) {
    if (auto seconds = parse_seconds(*retry_after)) {
      wait = *seconds;
    } else if (auto date = parse_http_date(trim(*retry_after))) {
      // A date already past clamps to zero. That sets the limit to now, which blocks nothing
      // because is_limited compares strictly.
      wait = std::max<Clock::duration>(
          Clock::duration::zero(), std::chrono::duration_cast<Clock::duration>(*date - wall_now));
    }
  }
  limit(std::nullopt, wait, now);
}

bool RateLimits::is_limited(Category category, Clock::time_point now) const {
  // until_ starts at the clock's epoch, so a category that was never limited reads as free.
  return until_[static_cast<std::size_t>(category)] > now;
}

bool RateLimits::any_limited(Clock::time_point now) const {
  for (const auto& until : until_) {
    if (until > now) return true;
  }
  return false;
}

}  // namespace crashreport
