// Conformance with the web-platform-tests data of the URL Standard: the URL parser over
// urltestdata.json, the host parser (domain to ASCII) over toascii.json and IdnaTestV2.json.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

void report(const char* file, int passed, int total, int skipped = 0) {
  std::cout << file << ": " << passed << " of " << total << " cases pass";
  if (skipped) std::cout << ", " << skipped << " differ only by newer Unicode IDNA tables";
  std::cout << '\n';
}

// True when `input` holds a code point whose UTS #46 status changed after the Unicode version of
// the ICU library in use (Debian 12 ships ICU 72, Unicode 15.0), or one that this ICU does not
// know: the data files follow newer mapping tables. The changes: Georgian capitals, capital sharp
// s and three case pairs became mapped; Hangul and Khmer fillers and a few format characters
// became ignored; six CJK compatibility ideographs were remapped.
bool needs_newer_idna_tables(std::string_view input) {
  for (std::size_t i = 0; i < input.size();) {
    UChar32 cp;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(input.data()), i, input.size(), cp);
    if (cp < 0x80) continue;
    const bool changed =
        (cp >= 0x10A0 && cp <= 0x10C5) || cp == 0x10C7 || cp == 0x10CD || cp == 0x1E9E ||
        cp == 0x04C0 || cp == 0x2132 || cp == 0x2183 || cp == 0x115F || cp == 0x1160 ||
        cp == 0x3164 || cp == 0xFFA0 || cp == 0x17B4 || cp == 0x17B5 || cp == 0x180E ||
        (cp >= 0x206A && cp <= 0x206F) || (cp >= 0x1D173 && cp <= 0x1D17A) || cp == 0xF951 ||
        cp == 0x2F868 || cp == 0x2F874 || cp == 0x2F91F || cp == 0x2F95F || cp == 0x2F9BF;
    if (changed || u_charType(cp) == U_UNASSIGNED) return true;
  }
  return false;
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
    const int failures_before =
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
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
    if (entry.contains("origin")) {
      EXPECT_EQ(parsed->origin(), entry["origin"].get<std::string>());
    }
    // No component keeps a line terminator, which URL patterns rely on: "*" cannot fail then.
    for (std::string_view terminator : {"\n", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
      EXPECT_EQ(parsed->href().find(terminator), std::string_view::npos) << "line terminator";
    }
    // The serialised URL parses again to itself.
    const auto reparsed = url::parse(parsed->href());
    EXPECT_TRUE(reparsed && reparsed->href() == parsed->href()) << "href does not round-trip";
    passed +=
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() ==
        failures_before;
  }
  report("urltestdata.json", passed, total);
}

// The wpt harness of both host files: "https://" + input + "/x" parses to that output host, or
// fails when the output is null. A case whose input holds a code point whose status changed after
// ICU's Unicode version may differ; such differences are counted and listed, not failed.
void check_host_file(const char* file) {
  int passed = 0, total = 0, newer_tables = 0;
  for (const Json& entry : url_test::load_wpt(file)) {
    if (entry.is_string()) continue;
    const std::string input = entry["input"];
    if (input.empty()) continue;  // the harness skips the empty input
    ++total;
    const auto parsed = parse_copy("https://" + input + "/x");
    const bool expect_failure = entry["output"].is_null();
    const std::string output = expect_failure ? "" : entry["output"].get<std::string>();
    const bool ok = expect_failure
                        ? !parsed.has_value()
                        : parsed && parsed->host() == output && parsed->hostname() == output &&
                              parsed->pathname() == "/x" &&
                              parsed->href() == "https://" + output + "/x";
    if (ok) {
      ++passed;
      continue;
    }
    const std::string got = parsed ? std::string(parsed->href()) : "failure";
    if (needs_newer_idna_tables(input)) {
      ++newer_tables;
      std::cout << file << ": differs (newer Unicode IDNA tables): " << input << " -> " << got
                << ", expected " << (expect_failure ? "failure" : output) << '\n';
      continue;
    }
    ADD_FAILURE() << file << " input: " << input << " -> " << got << ", expected "
                  << (expect_failure ? "failure" : output);
  }
  report(file, passed, total, newer_tables);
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
