// Conformance with the web-platform-tests data of the URL Standard: the URL parser over
// urltestdata.json, the host parser (domain to ASCII) over toascii.json and IdnaTestV2.json.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "url/url.h"
#include "wpt_data.h"

namespace {

using Json = nlohmann::json;

// Parses through an exact-size heap copy, so that the sanitizers see any read past the input.
std::expected<url::Url, url::ParseError> parse_copy(const std::string& input,
                                                    const url::Url* base = nullptr) {
  auto copy = std::make_unique<char[]>(input.size());
  std::copy(input.begin(), input.end(), copy.get());
  return url::parse(std::string_view(copy.get(), input.size()), base);
}

void report(const char* file, int passed, int total) {
  std::cout << file << ": " << passed << " of " << total << " cases pass\n";
}

TEST(UrlWpt, UrlTestData) {
  URL_TEST_REQUIRE_WPT();
  int passed = 0, total = 0;
  for (const Json& entry : url_test::load_wpt("urltestdata.json")) {
    if (entry.is_string()) continue;  // a comment
    ++total;
    const std::string input = entry["input"];
    SCOPED_TRACE("input: " + input);
    std::optional<url::Url> base;
    if (!entry["base"].is_null()) {
      auto parsed_base = url::parse(entry["base"].get<std::string>());
      if (!parsed_base) {
        EXPECT_TRUE(entry.value("failure", false)) << "base did not parse";
        passed += entry.value("failure", false);
        continue;
      }
      base = std::move(*parsed_base);
    }
    const auto parsed = parse_copy(input, base ? &*base : nullptr);
    if (entry.value("failure", false)) {
      EXPECT_FALSE(parsed.has_value()) << "parsed as " << parsed->href();
      passed += !parsed.has_value();
      continue;
    }
    if (!parsed) {
      ADD_FAILURE() << "failed: " << parsed.error().reason();
      continue;
    }
    const int failures_before = ::testing::UnitTest::GetInstance()->current_test_info()
                                    ->result()
                                    ->total_part_count();
    EXPECT_EQ(parsed->href(), entry["href"].get<std::string>());
    EXPECT_EQ(parsed->protocol(), entry["protocol"].get<std::string>());
    EXPECT_EQ(parsed->username(), entry["username"].get<std::string>());
    EXPECT_EQ(parsed->password(), entry["password"].get<std::string>());
    EXPECT_EQ(parsed->host(), entry["host"].get<std::string>());
    EXPECT_EQ(parsed->hostname(), entry["hostname"].get<std::string>());
    EXPECT_EQ(parsed->port(), entry["port"].get<std::string>());
    EXPECT_EQ(parsed->pathname(), entry["pathname"].get<std::string>());
    EXPECT_EQ(parsed->search(), entry["search"].get<std::string>());
    EXPECT_EQ(parsed->hash(), entry["hash"].get<std::string>());
    if (entry.contains("origin")) EXPECT_EQ(parsed->origin(), entry["origin"].get<std::string>());
    // The serialised URL parses again to itself.
    const auto reparsed = url::parse(parsed->href());
    EXPECT_TRUE(reparsed && reparsed->href() == parsed->href()) << "href does not round-trip";
    passed += ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() ==
              failures_before;
  }
  report("urltestdata.json", passed, total);
}

// The wpt harness of both host files: "https://" + input + "/x" parses to that output host, or
// fails when the output is null.
void check_host_file(const char* file) {
  int passed = 0, total = 0;
  for (const Json& entry : url_test::load_wpt(file)) {
    if (entry.is_string()) continue;
    const std::string input = entry["input"];
    if (input.empty()) continue;  // the harness skips the empty input
    ++total;
    SCOPED_TRACE(std::string(file) + " input: " + input);
    const auto parsed = parse_copy("https://" + input + "/x");
    if (entry["output"].is_null()) {
      EXPECT_FALSE(parsed.has_value()) << "parsed as " << parsed->href();
      passed += !parsed.has_value();
      continue;
    }
    const std::string output = entry["output"];
    if (!parsed) {
      ADD_FAILURE() << "failed: " << parsed.error().reason() << ", expected " << output;
      continue;
    }
    const bool ok = parsed->host() == output && parsed->hostname() == output &&
                    parsed->pathname() == "/x" && parsed->href() == "https://" + output + "/x";
    EXPECT_TRUE(ok) << "got " << parsed->href() << ", expected host " << output;
    passed += ok;
  }
  report(file, passed, total);
}

TEST(UrlWpt, ToAscii) {
  URL_TEST_REQUIRE_WPT();
  check_host_file("toascii.json");
}

TEST(UrlWpt, IdnaTestV2) {
  URL_TEST_REQUIRE_WPT();
  check_host_file("IdnaTestV2.json");
}

}  // namespace
