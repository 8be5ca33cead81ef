#include "crashreport/proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct Case {
  const char* name;
  const char* scheme;
  const char* host;
  std::map<std::string, std::string> env;
  std::optional<std::string> explicit_http;
  std::optional<std::string> explicit_https;
  std::optional<std::string> expected;
};

TEST(Proxy, FollowsTheOptionsThenTheStandardVariables) {
  const Case cases[] = {
      {"nothing set", "https", "h.example", {}, {}, {}, std::nullopt},
      {"http_proxy for http",
       "http",
       "h.example",
       {{"http_proxy", "http://p:1"}},
       {},
       {},
       "http://p:1"},
      {"HTTP_PROXY when the lower-case one is unset",
       "http",
       "h.example",
       {{"HTTP_PROXY", "http://P:2"}},
       {},
       {},
       "http://P:2"},
      {"lower case first",
       "http",
       "h.example",
       {{"http_proxy", "http://p:1"}, {"HTTP_PROXY", "http://P:2"}},
       {},
       {},
       "http://p:1"},
      {"https_proxy for https",
       "https",
       "h.example",
       {{"https_proxy", "http://s:3"}, {"http_proxy", "http://p:1"}},
       {},
       {},
       "http://s:3"},
      {"HTTPS_PROXY for https",
       "https",
       "h.example",
       {{"HTTPS_PROXY", "http://S:4"}},
       {},
       {},
       "http://S:4"},
      {"https falls back to the http proxy",
       "https",
       "h.example",
       {{"http_proxy", "http://p:1"}},
       {},
       {},
       "http://p:1"},
      {"https_proxy is not used for http",
       "http",
       "h.example",
       {{"https_proxy", "http://s:3"}},
       {},
       {},
       std::nullopt},
      {"empty variables count as unset",
       "http",
       "h.example",
       {{"http_proxy", ""}, {"HTTP_PROXY", "http://P:2"}},
       {},
       {},
       "http://P:2"},
      {"explicit option wins",
       "http",
       "h.example",
       {{"http_proxy", "http://p:1"}},
       "http://opt:9",
       {},
       "http://opt:9"},
      {"explicit https option for https",
       "https",
       "h.example",
       {},
       "http://opt:9",
       "http://optsecure:9",
       "http://optsecure:9"},
      {"no_proxy exact host",
       "http",
       "h.example",
       {{"http_proxy", "http://p:1"}, {"no_proxy", "other, h.example"}},
       {},
       {},
       std::nullopt},
      {"no_proxy domain suffix",
       "http",
       "a.h.example",
       {{"http_proxy", "http://p:1"}, {"NO_PROXY", ".h.example"}},
       {},
       {},
       std::nullopt},
      {"no_proxy suffix needs a dot boundary",
       "http",
       "ah.example",
       {{"http_proxy", "http://p:1"}, {"no_proxy", "h.example"}},
       {},
       {},
       "http://p:1"},
      {"no_proxy star",
       "https",
       "h.example",
       {{"https_proxy", "http://s:3"}, {"no_proxy", "*"}},
       {},
       {},
       std::nullopt},
      {"no_proxy IPv6 literal",
       "http",
       "[::1]",
       {{"http_proxy", "http://p:1"}, {"no_proxy", "::1"}},
       {},
       {},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto getenv = [&](const char* name) -> const char* {
      const auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(
        crashreport::choose_proxy(c.scheme, c.host, c.explicit_http, c.explicit_https, getenv),
        c.expected);
  }
}

}  // namespace
