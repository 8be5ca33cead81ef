#include "crashreport/rate_limits.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using crashreport::Category;
using crashreport::RateLimits;
using namespace std::chrono_literals;

constexpr Category kAll[] = {Category::error, Category::default_, Category::transaction,
                             Category::session, Category::attachment};

struct Case {
  const char* name;
  long status;
  std::optional<const char*> retry_after;
  std::optional<const char*> header;
  // Seconds each category stays limited (index as kAll); 0: not limited.
  int seconds[5];
};

TEST(RateLimits, ReadsTheServiceAnswers) {
  const Case cases[] = {
      {"200 without headers", 200, std::nullopt, std::nullopt, {0, 0, 0, 0, 0}},
      {"429 without headers: 60 s on everything",
       429,
       std::nullopt,
       std::nullopt,
       {60, 60, 60, 60, 60}},
      {"429 Retry-After seconds", 429, "30", std::nullopt, {30, 30, 30, 30, 30}},
      {"429 Retry-After garbage falls back to 60", 429, "soon", std::nullopt, {60, 60, 60, 60, 60}},
      {"Retry-After on a 200 is no limit", 200, "30", std::nullopt, {0, 0, 0, 0, 0}},
      {"header on a 200", 200, std::nullopt, "20:error", {20, 0, 0, 0, 0}},
      {"empty category list: all", 200, std::nullopt, "15::organization", {15, 15, 15, 15, 15}},
      {"several categories and quotas, spaces",
       429,
       "99",
       " 10:transaction;session:key , 40:error:project:reason:extra",
       {40, 0, 10, 10, 0}},
      {"unknown categories ignored", 200, std::nullopt, "30:error;profile", {30, 0, 0, 0, 0}},
      {"a quota of unknown categories only is ignored",
       429,
       std::nullopt,
       "30:profile;replay",
       {0, 0, 0, 0, 0}},
      {"longest limit per category wins",
       200,
       std::nullopt,
       "50:error, 10:error",
       {50, 0, 0, 0, 0}},
      {"a bad number skips that quota",
       200,
       std::nullopt,
       "x:error, 5:attachment",
       {0, 0, 0, 0, 5}},
      {"fractional seconds", 200, std::nullopt, "2.5:default", {0, 3, 0, 0, 0}},
  };
  const auto now = RateLimits::Clock::time_point() + 1000s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RateLimits limits;
    limits.update(c.status, c.retry_after, c.header, now);
    for (std::size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      if (c.seconds[i] == 0) {
        EXPECT_FALSE(limits.is_limited(kAll[i], now));
      } else {
        EXPECT_TRUE(limits.is_limited(kAll[i], now + std::chrono::seconds(c.seconds[i]) - 1s));
        EXPECT_FALSE(limits.is_limited(kAll[i], now + std::chrono::seconds(c.seconds[i])));
      }
    }
  }
}

TEST(RateLimits, RetryAfterMayBeAnHttpDate) {
  const auto wall = std::chrono::system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37
  const auto now = RateLimits::Clock::time_point() + 1000s;
  RateLimits limits;
  limits.update(429, "Sun, 06 Nov 1994 08:50:07 GMT", std::nullopt, now, wall);
  EXPECT_TRUE(limits.is_limited(Category::error, now + 29s));
  EXPECT_FALSE(limits.is_limited(Category::error, now + 30s));
}

TEST(RateLimits, ALimitOnlyGrows) {
  const auto now = RateLimits::Clock::time_point() + 1000s;
  RateLimits limits;
  limits.update(429, "100", std::nullopt, now);
  limits.update(200, std::nullopt, "5:error", now);
  EXPECT_TRUE(limits.is_limited(Category::error, now + 99s));
}

TEST(RateLimits, ItemTypesMapToCategories) {
  EXPECT_EQ(crashreport::category_of_item("event"), Category::error);
  EXPECT_EQ(crashreport::category_of_item("session"), Category::session);
  EXPECT_EQ(crashreport::category_of_item("transaction"), Category::transaction);
  EXPECT_EQ(crashreport::category_of_item("attachment"), Category::attachment);
  EXPECT_EQ(crashreport::category_of_item("user_report"), Category::default_);
  EXPECT_EQ(crashreport::category_of_item("client_report"), std::nullopt);
}

}  // namespace
