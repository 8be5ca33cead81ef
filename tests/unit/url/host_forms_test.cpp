// The host forms that the navigation policy relies on: what the parser hands back as scheme and
// serialised host for addresses a page may try (look-alike hosts, IDN, trailing dot, user-info,
// backslashes, upper case, numeric IPv4, IPv6), and the reasons of failures.
#include <gtest/gtest.h>

#include "url/url.h"

namespace {

struct HostCase {
  const char* input;
  const char* scheme;
  const char* host;  // serialised host (hostname)
  const char* href;
};

class HostForms : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostForms, SchemeHostAndHref) {
  const HostCase& c = GetParam();
  const auto parsed = url::parse(c.input);
  ASSERT_TRUE(parsed.has_value()) << c.input << ": " << parsed.error().reason();
  EXPECT_EQ(parsed->scheme(), c.scheme);
  EXPECT_EQ(parsed->hostname(), c.host);
  EXPECT_EQ(parsed->href(), c.href);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostForms,
    ::testing::Values(
        // upper case scheme and host are lower-cased
        HostCase{"HTTPS://VOSTANE.EXAMPLE/Giris", "https", "vostane.example",
                 "https://vostane.example/Giris"},
        // a look-alike glued to a longer label stays a different host
        HostCase{"https://evilvostane.example/", "https", "evilvostane.example",
                 "https://evilvostane.example/"},
        HostCase{"https://vostane.example.evil.test/", "https", "vostane.example.evil.test",
                 "https://vostane.example.evil.test/"},
        // user-info is not the host
        HostCase{"https://vostane.example@evil.test/", "https", "evil.test",
                 "https://vostane.example@evil.test/"},
        HostCase{"https://user:pa%20ss@vostane.example:8443/", "https", "vostane.example",
                 "https://user:pa%20ss@vostane.example:8443/"},
        // backslashes are slashes in special URLs, so the host ends at the first one
        HostCase{"https:\\\\evil.test\\vostane.example", "https", "evil.test",
                 "https://evil.test/vostane.example"},
        HostCase{"https://evil.test\\@vostane.example/", "https", "evil.test",
                 "https://evil.test/@vostane.example/"},
        // a trailing dot is kept: it is another host text
        HostCase{"https://vostane.example./", "https", "vostane.example.",
                 "https://vostane.example./"},
        // international names become Punycode; full-width dots are dots
        HostCase{"https://bücher.vostane.example/", "https", "xn--bcher-kva.vostane.example",
                 "https://xn--bcher-kva.vostane.example/"},
        HostCase{"https://ＶＯＳＴＡＮＥ．example/", "https", "vostane.example",
                 "https://vostane.example/"},
        HostCase{"https://İstanbul.example/", "https", "xn--istanbul-o0e.example",
                 "https://xn--istanbul-o0e.example/"},
        // percent-encoded host text is decoded first
        HostCase{"https://vostane%2Eexample/", "https", "vostane.example",
                 "https://vostane.example/"},
        // IPv4 in all its numeric forms ends up dotted
        HostCase{"http://127.1/", "http", "127.0.0.1", "http://127.0.0.1/"},
        HostCase{"http://0x7f.0.0.1/", "http", "127.0.0.1", "http://127.0.0.1/"},
        HostCase{"http://2130706433/", "http", "127.0.0.1", "http://127.0.0.1/"},
        HostCase{"http://0177.0.0.1./", "http", "127.0.0.1", "http://127.0.0.1/"},
        // IPv6 is compressed and bracketed
        HostCase{"http://[0:0:0:0:0:0:0:1]:3000/", "http", "[::1]", "http://[::1]:3000/"},
        HostCase{"http://[::FFFF:127.0.0.1]/", "http", "[::ffff:7f00:1]",
                 "http://[::ffff:7f00:1]/"},
        // default ports are dropped, others kept
        HostCase{"https://localhost:443/giris", "https", "localhost", "https://localhost/giris"},
        HostCase{"http://localhost:3000/giris", "http", "localhost", "http://localhost:3000/giris"},
        // tabs and newlines vanish; leading and trailing spaces are trimmed
        HostCase{"  https://vost\tane.exa\nmple/ ", "https", "vostane.example",
                 "https://vostane.example/"},
        // non-special schemes keep an opaque host as written
        HostCase{"mailto:someone@vostane.example", "mailto", "", "mailto:someone@vostane.example"},
        HostCase{"ftp://FTP.Vostane.Example/", "ftp", "ftp.vostane.example",
                 "ftp://ftp.vostane.example/"},
        HostCase{"git://Host.Example/x", "git", "Host.Example", "git://Host.Example/x"}));

struct FailureCase {
  const char* input;
  const char* reason;
};

class HostFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HostFailures, FailWithReason) {
  const FailureCase& c = GetParam();
  const auto parsed = url::parse(c.input);
  ASSERT_FALSE(parsed.has_value()) << c.input << " parsed as " << parsed->href();
  EXPECT_EQ(parsed.error().reason(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostFailures,
    ::testing::Values(FailureCase{"https://", "empty host"},
                      FailureCase{"https://user@/", "empty host"},
                      FailureCase{"https://vostane.example:65536/", "invalid port number"},
                      FailureCase{"https://vostane.example:12a/", "invalid port number"},
                      FailureCase{"http://256.0.0.1/", "invalid IPv4 address"},
                      FailureCase{"http://1.2.3.4.5/", "invalid IPv4 address"},
                      FailureCase{"http://[::1/", "invalid IPv6 address"},
                      FailureCase{"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
                      FailureCase{"https://vost ane.example/", "invalid domain character"},
                      FailureCase{"https://vostane%00.example/", "invalid domain character"},
                      FailureCase{"https://xn--a.ß/", "invalid international domain name"},
                      FailureCase{"https://\xC2\xAD/", "invalid international domain name"},
                      FailureCase{"/giris", "relative URL without a base"},
                      FailureCase{"", "relative URL without a base"}));

TEST(Url, RelativeResolutionAndAccessors) {
  const auto base = url::parse("https://user:pw@vostane.example:8443/a/b/c?q#f");
  ASSERT_TRUE(base);
  const auto resolved = url::parse("../d?x=1#top", &*base);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->href(), "https://user:pw@vostane.example:8443/a/d?x=1#top");
  EXPECT_EQ(resolved->protocol(), "https:");
  EXPECT_EQ(resolved->username(), "user");
  EXPECT_EQ(resolved->password(), "pw");
  EXPECT_EQ(resolved->host(), "vostane.example:8443");
  EXPECT_EQ(resolved->port(), "8443");
  EXPECT_EQ(resolved->pathname(), "/a/d");
  EXPECT_EQ(resolved->search(), "?x=1");
  EXPECT_EQ(resolved->hash(), "#top");
  EXPECT_EQ(resolved->origin(), "https://vostane.example:8443");
  // Empty query and fragment are kept in href but read as "" from search and hash.
  const auto empty = url::parse("https://vostane.example/?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->href(), "https://vostane.example/?#");
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");
  EXPECT_EQ(empty->query(), std::optional<std::string_view>(""));
  EXPECT_EQ(url::parse("blob:https://vostane.example/uuid")->origin(), "https://vostane.example");
  EXPECT_EQ(url::parse("file:///C:/x")->origin(), "null");
}

TEST(Url, IllFormedUtf8IsReadAsReplacementCharacters) {
  const auto parsed = url::parse(std::string_view("https://vostane.example/\xFF\xC3", 26));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->pathname(), "/%EF%BF%BD%EF%BF%BD");
}

}  // namespace
