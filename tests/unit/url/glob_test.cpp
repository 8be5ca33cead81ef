// Glob patterns over window and web-view labels.
#include "url/glob.h"

#include <gtest/gtest.h>

namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

class GlobMatch : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, Matches) {
  const GlobCase& c = GetParam();
  const auto glob = url::Glob::compile(c.pattern);
  ASSERT_TRUE(glob.has_value()) << c.pattern << ": " << glob.error().reason();
  EXPECT_EQ(glob->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobMatch,
    ::testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
                      GlobCase{"main", "main2", false}, GlobCase{"main", "mai", false},
                      GlobCase{"main", "", false}, GlobCase{"*", "", true},
                      GlobCase{"*", "anything at all", true}, GlobCase{"main-*", "main-1", true},
                      GlobCase{"main-*", "main-", true}, GlobCase{"main-*", "main", false},
                      GlobCase{"*-panel-*", "left-panel-2", true},
                      GlobCase{"*-panel-*", "left-panel", false}, GlobCase{"win?", "win1", true},
                      GlobCase{"win?", "win", false}, GlobCase{"win?", "winğ", true},
                      GlobCase{"win?", "win12", false}, GlobCase{"tab[0-9]", "tab7", true},
                      GlobCase{"tab[0-9]", "tabx", false}, GlobCase{"tab[!0-9]", "tabx", true},
                      GlobCase{"tab[!0-9]", "tab7", false}, GlobCase{"tab[^ab]", "tabc", true},
                      GlobCase{"[]x]", "]", true}, GlobCase{"[a-]", "-", true},
                      GlobCase{"[çğ]x", "ğx", true}, GlobCase{"\\*", "*", true},
                      GlobCase{"\\*", "x", false}, GlobCase{"a\\?b", "a?b", true},
                      GlobCase{"a\\?b", "axb", false}, GlobCase{"**a", "bba", true},
                      GlobCase{"a*b*c", "aXbYc", true}, GlobCase{"a*b*c", "aXcYb", false}));

TEST(Glob, BadPatternsFailWithAReason) {
  for (const char* text : {"[abc", "main\\", "[z-a]", "[!"}) {
    const auto glob = url::Glob::compile(text);
    EXPECT_FALSE(glob.has_value()) << text;
    if (!glob) {
      EXPECT_NE(glob.error().reason().find(text), std::string::npos);
    }
  }
}

TEST(Glob, ManyStarsStayFast) {
  const auto glob = url::Glob::compile("*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob);
  EXPECT_FALSE(glob->matches(std::string(200, 'a')));
  EXPECT_TRUE(glob->matches(std::string(200, 'a') + "b"));
}

}  // namespace
