/*
 * Exercises semver::parse and semver::compare against the Semantic Versioning grammar and
 * precedence rules. Valid forms must round-trip through to_string unchanged, and invalid forms
 * must be rejected. Precedence must follow the standard's ordered example, with build metadata
 * ignored. Numeric fields take up to 18446744073709551615, and one more is refused.
 */
#include "semver/semver.h"

#include <gtest/gtest.h>

namespace {

TEST(Semver, ParsesTheGrammarsValidForms) {
  struct Case {
    const char* text;
    const char* round_trip;
  };
  for (auto [text, round_trip] : {
           // In every pair the expected text equals the input, so to_string must give back exactly
           // what was parsed, pre-release and build parts included.
           Case{"1.0.5", "1.0.5"},
           Case{"0.0.0", "0.0.0"},
           Case{"1.2.3-alpha", "1.2.3-alpha"},
           Case{"1.2.3-alpha.1", "1.2.3-alpha.1"},
           Case{"1.2.3-0.3.7", "1.2.3-0.3.7"},
           Case{"1.2.3-x.7.z.92", "1.2.3-x.7.z.92"},
           Case{"1.2.3-x-y-z.--", "1.2.3-x-y-z.--"},
           Case{"1.2.3-0alpha", "1.2.3-0alpha"},  // alphanumeric: a leading zero is allowed
           Case{"1.0.0+20130313144700", "1.0.0+20130313144700"},
           Case{"1.0.0-beta+exp.sha.5114f85", "1.0.0-beta+exp.sha.5114f85"},
           Case{"1.0.0+001", "1.0.0+001"},  // build metadata may have leading zeros
           Case{"1.0.0+21AF26D3----117B344092BD", "1.0.0+21AF26D3----117B344092BD"},
           Case{"18446744073709551615.0.0", "18446744073709551615.0.0"},
       }) {
    auto version = semver::parse(text);
    ASSERT_TRUE(version.has_value()) << text << ": " << version.error();
    EXPECT_EQ(version->to_string(), round_trip);
  }
}

TEST(Semver, TheFieldsOfThePackageVersion) {
  auto version = semver::parse("1.0.5");
  // The result converts to true only when it holds a version; the error alternative is read
  // elsewhere through error().
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 0u);
  EXPECT_EQ(version->patch, 5u);
  // A version with no hyphen or plus leaves both identifier sequences empty.
  EXPECT_TRUE(version->pre_release.empty());
  EXPECT_TRUE(version->build.empty());
}

TEST(Semver, RejectsWhatTheGrammarDoesNotAllow) {
  // Among the rejects: leading zeros in numeric version fields or numeric pre-release identifiers,
  // empty identifiers, characters outside ASCII letters, digits and hyphen, surrounding spaces, a
  // second plus, and a numeric identifier one past the largest accepted value.
  for (const char* text : {"",
                           "1",
                           "1.0",
                           "1.0.0.0",
                           "01.0.0",
                           "1.00.0",
                           "1.0.05",
                           "1.0.0-",
                           "1.0.0+",
                           "1.0.0-01",
                           "1.0.0-alpha..1",
                           "1.0.0-alpha.",
                           "1.0.0+build..1",
                           "1.0.0-alpha_beta",
                           "1.0.0-é",
                           "v1.0.0",
                           " 1.0.0",
                           "1.0.0 ",
                           "1.-1.0",
                           "+1.0.0",
                           "1.0.0-+",
                           "1..0",
                           "18446744073709551616.0.0",
                           "1.0.0-18446744073709551616",
                           "1.0.0+build+more"}) {
    EXPECT_FALSE(semver::parse(text).has_value()) << '"' << text << '"';
  }
}

TEST(Semver, PrecedenceFollowsTheStandardsExample) {
  // 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-alpha.beta < 1.0.0-beta < 1.0.0-beta.2 < 1.0.0-beta.11
  //   < 1.0.0-rc.1 < 1.0.0 < 2.0.0 < 2.1.0 < 2.1.1
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "2.0.0",
                           "2.1.0",       "2.1.1"};
  // Each neighbouring pair is checked both ways, so compare must give a negative result one way
  // and a positive result the other.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    // The example shows numeric identifiers comparing by value (beta.2 before beta.11) and ranking
    // below alphanumeric ones (alpha.1 before alpha.beta), with a pre-release ranking below its
    // release.
    EXPECT_LT(semver::compare(*semver::parse(ordered[i]), *semver::parse(ordered[i + 1])), 0)
        << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(semver::compare(*semver::parse(ordered[i + 1]), *semver::parse(ordered[i])), 0);
  }
  // Versions that differ only after the plus compare equal: build metadata never counts for
  // precedence.
  EXPECT_EQ(semver::compare(*semver::parse("1.0.0+a"), *semver::parse("1.0.0+b")), 0);
}

}  // namespace
