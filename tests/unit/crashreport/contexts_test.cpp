/*
 * Checks how os-release text is parsed into key/value pairs, and compares the default os, device
 * and app contexts with uname, including when the host name is left out.
 */
#include "crashreport/contexts.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace {

TEST(Contexts, ReadsOsReleaseLines) {
  // Quotes and backslash escapes are stripped from values, comments and CRLF endings are handled,
  // and an empty value is kept. Lines with an unterminated quote, an empty key or no equals sign
  // are dropped.
  const auto values = crashreport::parse_os_release(
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "# a comment\n"
      "ID=debian\r\n"
      "VERSION_ID='12'\n"
      "ESCAPED=\"say \\\"hi\\\" \\\\ \\$x\"\n"
      "BROKEN=\"unterminated\n"
      "=no key\n"
      "EMPTY=\n"
      "no equals sign\n");
  const std::map<std::string, std::string> expected = {
      {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
      {"ID", "debian"},
      {"VERSION_ID", "12"},
      {"ESCAPED", "say \"hi\" \\ $x"},
      {"EMPTY", ""}};
  EXPECT_EQ(values, expected);
}

TEST(Contexts, DescribeSystemAndAppWithoutTheHostName) {
  const auto start = crashreport::Clock::from_time_t(1767225600);
  // The release name@version is split into app_name and app_version, and false leaves out the host
  // name.
  const auto contexts = crashreport::default_contexts("vostane-desktop@1.0.5", start, false);
  utsname uts{};
  ASSERT_EQ(uname(&uts), 0);
  EXPECT_EQ(contexts["os"]["name"], uts.sysname);
  EXPECT_EQ(contexts["os"]["kernel_version"], uts.release);
  EXPECT_TRUE(contexts["os"].contains("distribution_name"));
  EXPECT_EQ(contexts["device"]["arch"], uts.machine);
  EXPECT_GT(contexts["device"]["memory_size"].get<std::uint64_t>(), 0u);
  EXPECT_FALSE(contexts["device"].contains("name"));
  // The start time is formatted in UTC with microseconds and a Z suffix.
  EXPECT_EQ(contexts["app"]["app_start_time"], "2026-01-01T00:00:00.000000Z");
  EXPECT_EQ(contexts["app"]["app_name"], "vostane-desktop");
  EXPECT_EQ(contexts["app"]["app_version"], "1.0.5");

  // With personal data allowed, device.name is the uname node name. A release without @ yields
  // only app_name.
  const auto with_pii = crashreport::default_contexts("x", start, true);
  EXPECT_EQ(with_pii["device"]["name"], uts.nodename);
  EXPECT_EQ(with_pii["app"]["app_name"], "x");
  EXPECT_FALSE(with_pii["app"].contains("app_version"));
}

}  // namespace
