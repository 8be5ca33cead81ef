#include "crashreport/dsn.h"

#include <gtest/gtest.h>

namespace {

using crashreport::parse_dsn;

struct Valid {
  const char* text;
  const char* scheme;
  const char* key;
  const char* host;
  int port;  // 0: none
  const char* path;
  const char* project;
  const char* envelope_url;
};

TEST(Dsn, ParsesTheFormsTheServiceHandsOut) {
  const Valid cases[] = {
      {"https://0123456789abcdef0123456789abcdef@o1.ingest.example/4507203", "https",
       "0123456789abcdef0123456789abcdef", "o1.ingest.example", 0, "/", "4507203",
       "https://o1.ingest.example/api/4507203/envelope/"},
      {"http://key@127.0.0.1:8080/42", "http", "key", "127.0.0.1", 8080, "/", "42",
       "http://127.0.0.1:8080/api/42/envelope/"},
      {"https://key@host.example/prefix/deeper/42/", "https", "key", "host.example", 0,
       "/prefix/deeper/", "42", "https://host.example/prefix/deeper/api/42/envelope/"},
      {"HTTPS://Key@HOST.Example/7", "https", "Key", "host.example", 0, "/", "7",
       "https://host.example/api/7/envelope/"},
      {"http://key@[::1]:9000/3", "http", "key", "[::1]", 9000, "/", "3",
       "http://[::1]:9000/api/3/envelope/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto dsn = parse_dsn(c.text);
    ASSERT_TRUE(dsn.has_value()) << dsn.error();
    EXPECT_EQ(dsn->scheme, c.scheme);
    EXPECT_EQ(dsn->public_key, c.key);
    EXPECT_FALSE(dsn->secret_key.has_value());
    EXPECT_EQ(dsn->host, c.host);
    EXPECT_EQ(dsn->port.value_or(0), c.port);
    EXPECT_EQ(dsn->path, c.path);
    EXPECT_EQ(dsn->project_id, c.project);
    EXPECT_EQ(dsn->envelope_url(), c.envelope_url);
    EXPECT_EQ(parse_dsn(dsn->text()), dsn) << "text form does not read back";
  }
}

TEST(Dsn, TheSecretIsOptionalAndSentOnlyWhenPresent) {
  auto with = parse_dsn("https://public:secret@host.example/1");
  ASSERT_TRUE(with.has_value());
  EXPECT_EQ(with->secret_key, "secret");
  EXPECT_EQ(with->auth_header("c/1.0.0"),
            "Sentry sentry_version=7, sentry_client=c/1.0.0, sentry_key=public, "
            "sentry_secret=secret");
  auto without = parse_dsn("https://public@host.example/1");
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ(without->auth_header("c/1.0.0"),
            "Sentry sentry_version=7, sentry_client=c/1.0.0, sentry_key=public");
}

TEST(Dsn, RefusesWhatIsNotADsnWithAClearReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty"},
      {"not a dsn", "space"},
      {"host.example/42", "no scheme"},
      {"ftp://key@host.example/42", "http or https"},
      {"https://host.example/42", "no public key"},
      {"https://@host.example/42", "no public key"},
      {"https://ke-y@host.example/42", "letters and digits"},
      {"https://key:@host.example/42", "secret key"},
      {"https://key@/42", "no host"},
      {"https://key@ho$t/42", "host name"},
      {"https://key@host.example", "no project"},
      {"https://key@host.example/", "no project"},
      {"https://key@host.example/abc", "must be a number"},
      {"https://key@host.example:0/1", "port"},
      {"https://key@host.example:65536/1", "port"},
      {"https://key@host.example:/1", "port is empty"},
      {"https://key@host.example:80x/1", "port"},
      {"https://key@host.example/1?x=1", "query"},
      {"https://key@host.example/1#f", "fragment"},
      {"https://key@[::1/1", "closing"},
      {"https://key@host.example/a//1", "empty segment"},
      {"https://key@host.example/\xc3\xa7/1", "non-ASCII"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    auto dsn = parse_dsn(text);
    ASSERT_FALSE(dsn.has_value());
    EXPECT_NE(dsn.error().find(reason), std::string::npos) << dsn.error();
  }
}

}  // namespace
