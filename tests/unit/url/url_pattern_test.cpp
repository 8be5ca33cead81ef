// The access-control form of URL patterns (constructor string plus the three additions made when
// compiling), matching against parsed URLs, groups, and bad patterns.
#include "url/url_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using url::UrlPattern;

struct OriginCase {
  const char* pattern;
  const char* address;
  bool admitted;
};

class RemoteOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(RemoteOrigin, Admits) {
  const OriginCase& c = GetParam();
  const auto pattern = UrlPattern::compile_remote_origin(c.pattern);
  ASSERT_TRUE(pattern.has_value()) << pattern.error().reason();
  const auto address = url::parse(c.address);
  ASSERT_TRUE(address.has_value()) << c.address;
  EXPECT_EQ(pattern->test(*address), c.admitted) << c.pattern << " vs " << c.address;
  EXPECT_EQ(pattern->exec(*address).has_value(), c.admitted);
}

constexpr const char* kProduct = "https://vostane.example/*";
constexpr const char* kSubdomains = "https://*.vostane.example/*";
constexpr const char* kHosting = "https://*.hosting.example/*";

INSTANTIATE_TEST_SUITE_P(
    CapabilityPatterns, RemoteOrigin,
    ::testing::Values(
        OriginCase{kProduct, "https://vostane.example/giris", true},
        OriginCase{kProduct, "https://vostane.example/", true},
        OriginCase{kProduct, "https://vostane.example", true},
        OriginCase{kProduct, "https://vostane.example/giris?next=/a#top", true},
        OriginCase{kProduct, "HTTPS://VOSTANE.EXAMPLE/giris", true},
        OriginCase{kProduct, "https://vostane.example:443/giris", true},
        OriginCase{kProduct, "https://user:pw@vostane.example/giris", true},
        OriginCase{kProduct, "http://vostane.example/giris", false},
        OriginCase{kProduct, "https://vostane.example:8443/giris", false},
        OriginCase{kProduct, "https://app.vostane.example/giris", false},
        OriginCase{kProduct, "https://evilvostane.example/giris", false},
        OriginCase{kProduct, "wss://vostane.example/giris", false},
        OriginCase{kSubdomains, "https://app.vostane.example/giris", true},
        OriginCase{kSubdomains, "https://a.b.vostane.example/", true},
        OriginCase{kSubdomains, "https://vostane.example/giris", false},
        OriginCase{kSubdomains, "https://evilvostane.example/", false},
        OriginCase{kSubdomains, "https://vostane.example.evil.test/", false},
        OriginCase{kHosting, "https://preview-1.hosting.example/x?y#z", true},
        OriginCase{kHosting, "https://hosting.example/", false},
        OriginCase{kHosting, "http://preview-1.hosting.example/", false},
        // the three additions: no path, "/" and an empty query or fragment all widen to "*"
        OriginCase{"https://vostane.example", "https://vostane.example/deep/path?q", true},
        OriginCase{"https://vostane.example/", "https://vostane.example/deep/path#f", true},
        OriginCase{"https://vostane.example/giris?#", "https://vostane.example/giris?a=1#b", true},
        // a pattern that names a path, query or fragment keeps it
        OriginCase{"https://vostane.example/giris", "https://vostane.example/other", false},
        OriginCase{"https://vostane.example/*?only", "https://vostane.example/x?other", false},
        OriginCase{"https://vostane.example/*#only", "https://vostane.example/x#other", false}));

TEST(UrlPattern, AdditionsShowInTheComponents) {
  const auto bare = UrlPattern::compile_remote_origin("https://vostane.example/");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->component(UrlPattern::pathname), "*");
  EXPECT_EQ(bare->component(UrlPattern::search), "*");
  EXPECT_EQ(bare->component(UrlPattern::hash), "*");
  EXPECT_EQ(bare->component(UrlPattern::port), "");
  // The plain constructor makes none of them: "/" stays "/" and the port stays empty.
  const auto plain = UrlPattern::create("https://vostane.example/");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->component(UrlPattern::pathname), "/");
  EXPECT_FALSE(plain->test("https://vostane.example/giris"));
  const auto sub = UrlPattern::compile_remote_origin(kSubdomains);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->component(UrlPattern::protocol), "https");
  EXPECT_EQ(sub->component(UrlPattern::hostname), "*.vostane.example");
  EXPECT_EQ(sub->component(UrlPattern::pathname), "/*");
  EXPECT_FALSE(sub->has_regexp_groups());
}

TEST(UrlPattern, ExecGivesGroups) {
  const auto pattern = UrlPattern::create("https://*.vostane.example/books/:id(\\d+)/:rest*");
  ASSERT_TRUE(pattern) << pattern.error().reason();
  const auto result = pattern->exec("https://app.vostane.example/books/42/a/b");
  ASSERT_TRUE(result);
  using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  EXPECT_EQ(result->hostname.groups, (Groups{{"0", "app"}}));
  EXPECT_EQ(result->pathname.input, "/books/42/a/b");
  EXPECT_EQ(result->pathname.groups, (Groups{{"id", "42"}, {"rest", "a/b"}}));
  EXPECT_FALSE(pattern->exec("https://app.vostane.example/books/x/a"));
  // An optional group that does not take part reads as absent.
  const auto optional = UrlPattern::create("https://vostane.example/:lang?/giris");
  ASSERT_TRUE(optional);
  const auto without = optional->exec("https://vostane.example/giris");
  ASSERT_TRUE(without);
  EXPECT_EQ(without->pathname.groups, (Groups{{"lang", std::nullopt}}));
}

TEST(UrlPattern, IgnoreCase) {
  const auto pattern =
      UrlPattern::create("https://vostane.example/Giris/*", std::nullopt, {.ignore_case = true});
  ASSERT_TRUE(pattern);
  EXPECT_TRUE(pattern->test("https://vostane.example/GIRIS/x"));
  const auto strict = UrlPattern::create("https://vostane.example/Giris/*");
  ASSERT_TRUE(strict);
  EXPECT_FALSE(strict->test("https://vostane.example/GIRIS/x"));
}

TEST(UrlPattern, BadPatternsFailWithAReason) {
  for (const char* text :
       {"https://vostane.example/:a/:a", "https://vostane.example/(", "https://vostane.example/{",
        "https://vost ane.example/", "https://vostane.example:99999/", "/relative/without/base",
        "https://vostane.example/(\\m)"}) {
    const auto pattern = UrlPattern::compile_remote_origin(text);
    EXPECT_FALSE(pattern.has_value()) << text;
    if (!pattern) {
      EXPECT_FALSE(pattern.error().reason().empty()) << text;
    }
  }
}

// Repeated and stacked wildcards backtrack over the same positions again and again; remembering
// failed positions keeps this polynomial (unchecked it would not finish).
TEST(UrlPattern, StackedWildcardsFinish) {
  url::UrlPatternInit stacked_init;
  stacked_init.pathname = "/" + std::string(40, '*') + "z**";  // "**": a repeated wildcard
  const auto stacked = UrlPattern::create(stacked_init);
  ASSERT_TRUE(stacked) << stacked.error().reason();
  EXPECT_FALSE(stacked->test("https://a.example/" + std::string(60, 'a') + "y"));
  EXPECT_TRUE(
      stacked->test("https://a.example/" + std::string(60, 'a') + "z" + std::string(9, 'a')));
  url::UrlPatternInit init;
  init.pathname = "/:a*/:b+/:c*/end";
  const auto groups = UrlPattern::create(init);
  ASSERT_TRUE(groups) << groups.error().reason();
  std::string path;
  for (int i = 0; i < 60; ++i) path += "/x";
  EXPECT_FALSE(groups->test("https://a.example" + path + "/nope"));
  const auto matched = groups->exec("https://a.example" + path + "/end");
  ASSERT_TRUE(matched);
  using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  std::string rest;
  for (int i = 0; i < 59; ++i) rest += i ? "/x" : "x";
  EXPECT_EQ(matched->pathname.groups, (Groups{{"a", rest}, {"b", "x"}, {"c", std::nullopt}}));
}

TEST(UrlPattern, ConstructorStringSplitsComponents) {
  // ":pw" would be a group name and "*?" an optional wildcard, hence the escape and the plain path.
  const auto init = url::parse_constructor_string("https://user\\:pw@*.example.com:8080/a/b?q=1#h");
  ASSERT_TRUE(init);
  EXPECT_EQ(init->protocol, "https");
  EXPECT_EQ(init->username, "user");
  EXPECT_EQ(init->password, "pw");
  EXPECT_EQ(init->hostname, "*.example.com");
  EXPECT_EQ(init->port, "8080");
  EXPECT_EQ(init->pathname, "/a/b");
  EXPECT_EQ(init->search, "q=1");
  EXPECT_EQ(init->hash, "h");
  const auto short_form = url::parse_constructor_string("https://vostane.example/*");
  ASSERT_TRUE(short_form);
  EXPECT_FALSE(short_form->search.has_value());
  EXPECT_FALSE(short_form->hash.has_value());
  const auto group_name = url::parse_constructor_string("https://user:pw@host/");
  ASSERT_TRUE(group_name);
  EXPECT_EQ(group_name->username, "user:pw");
  EXPECT_FALSE(group_name->password.has_value());
}

}  // namespace
