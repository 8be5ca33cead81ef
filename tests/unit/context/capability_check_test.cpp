// The check of window `main`'s capability on the edge cases of origins, labels and scopes.
#include <gtest/gtest.h>

#include "context/build_app_context.h"
#include "settings.h"
#include "toolkit/acl/runtime_authority.h"

namespace {

using toolkit::acl::LocalPage;
using toolkit::acl::RemotePage;

// The context is built once, on the first call, and kept in a function-local static. Every test
// therefore shares one authority, and the returned reference stays valid for the life of the
// program.
const toolkit::acl::RuntimeAuthority& authority() {
  static const auto ctx = context::build_app_context(context::embedded_asset_table());
  return ctx.access_authority;
}

const std::string product(settings::product_domain);
const std::string hosting(settings::hosting_domain);

// The origins of the grants a check yields ("local" or the pattern), or nothing when refused.
std::optional<std::vector<std::string>> check(std::string_view command, std::string_view url,
                                              std::string_view window = "main",
                                              std::string_view webview = "main") {
  // A "local" url checks a LocalPage. Any other text is parsed and checked as a RemotePage, and a
  // url that fails to parse returns nothing, just as a refusal does.
  std::optional<std::vector<toolkit::acl::CommandGrant>> grants;
  if (url == "local") {
    grants = authority().check(command, window, webview, LocalPage{});
  } else {
    auto page = url::parse(url);
    if (!page) return std::nullopt;
    grants = authority().check(command, window, webview, RemotePage{*page});
  }
  if (!grants) return std::nullopt;
  std::vector<std::string> origins;
  for (const auto& grant : *grants) {
    // A remote grant is reported by its pattern text, and any other origin is reported as "local".
    const auto* remote = std::get_if<toolkit::acl::RemoteOrigin>(&grant.origin);
    origins.push_back(remote ? remote->pattern : "local");
  }
  return origins;
}

TEST(CapabilityCheck, OriginsOfPrintRawData) {
  // These are the three remote patterns that can admit a page: the product domain exactly, any
  // subdomain of it, and any subdomain of the hosting domain.
  const std::string exact = "https://" + product + "/*";
  const std::string subdomains = "https://*." + product + "/*";
  const std::string hosted = "https://*." + hosting + "/*";
  using Origins = std::vector<std::string>;
  struct Case {
    std::string url;
    std::optional<Origins> admitted_by;
  };
  // Each case pairs a url with the grant origins expected for it, or nothing when it is refused.
  // An explicit ":443" or an upper-case "HTTPS" is still admitted by the exact pattern, while
  // ":8443" is refused. The product domain showing up only in the path, query, fragment or user
  // part does not admit a page.
  const Case cases[] = {
      {"local", Origins{"local"}},
      {"https://" + product + "/giris", Origins{exact}},
      {"https://" + product + "/", Origins{exact}},
      {"https://" + product, Origins{exact}},
      {"https://" + product + "/giris?next=%2Fpanel&x=1#top", Origins{exact}},
      {"https://" + product + "/giris#", Origins{exact}},
      {"https://" + product + "/giris?", Origins{exact}},
      {"https://" + product + ":443/giris", Origins{exact}},
      {"HTTPS://" + product + "/giris", Origins{exact}},
      {"https://app." + product + "/giris", Origins{subdomains}},
      {"https://a.b.c." + product + "/x/y", Origins{subdomains}},
      {"https://preview-42." + hosting + "/", Origins{hosted}},
      {"https://a.b." + hosting + "/giris?q#f", Origins{hosted}},
      // Plain http, other ports, the hosting domain itself and look-alike hosts are refused.
      {"http://" + product + "/giris", std::nullopt},
      {"http://app." + product + "/", std::nullopt},
      {"wss://" + product + "/", std::nullopt},
      {"https://" + product + ":8443/giris", std::nullopt},
      {"https://app." + product + ":444/", std::nullopt},
      {"https://" + hosting + "/", std::nullopt},
      {"http://x." + hosting + "/", std::nullopt},
      {"https://" + product + ".evil.test/giris", std::nullopt},
      {"https://evil" + product + "/giris", std::nullopt},
      {"https://evil-" + product + "/", std::nullopt},
      {"https://" + hosting + ".evil.test/", std::nullopt},
      {"https://x" + hosting + "/", std::nullopt},
      {"https://evil.test/" + product + "/", std::nullopt},
      {"https://evil.test/?u=https://" + product + "/", std::nullopt},
      {"https://evil.test/#https://" + product + "/", std::nullopt},
      {"https://" + product + "@evil.test/", std::nullopt},
      {"file:///" + product + "/giris", std::nullopt},
      {"app://localhost/index.html", std::nullopt},  // as a remote address: no remote grant
      {"about:blank", std::nullopt},
  };
  // For print_raw_data every admitted url yields exactly one grant, because the command has a
  // single group.
  for (const auto& [url, admitted_by] : cases) {
    EXPECT_EQ(check("print_raw_data", url), admitted_by) << url;
  }
}

TEST(CapabilityCheck, OnlyWindowMainWhateverTheWebViewIsCalled) {
  const std::string page = "https://" + product + "/giris";
  // The labels tried differ from "main" by case, by surrounding spaces or a newline, by a suffix,
  // or by being a prefix of it; the list also has the empty label, a wildcard and an unrelated
  // name. Every pairing is refused for each web view label, each command, and both a local and a
  // remote page.
  for (const char* window :
       {"Main", "main ", " main", "main2", "mai", "", "*", "settings", "main\n"}) {
    for (const char* webview : {"main", "Main", "", "*", "settings"}) {
      for (const char* command : {"print_raw_data", "list_system_printers", "plugin:dialog|message",
                                  "plugin:window|title"}) {
        // The web view label is printed after the window label so that a failure shows which
        // pairing was admitted.
        EXPECT_EQ(check(command, "local", window, webview), std::nullopt) << window << webview;
        EXPECT_EQ(check(command, page, window, webview), std::nullopt) << window << webview;
      }
    }
  }
  // The web view's label plays no part for window `main` either.
  EXPECT_TRUE(check("print_raw_data", page, "main", "anything").has_value());
}

// Covers commands the capability does not grant, plus near misses of granted ones (a different
// case or a trailing space). None is admitted from a local page or from the product domain.
TEST(CapabilityCheck, CommandsThatAreNotGrantedAreRefusedFromEveryOrigin) {
  for (const char* command :
       {"plugin:window|set_title", "plugin:window|close", "plugin:opener|open_path",
        "plugin:log|log", "plugin:webview|print", "plugin:fs|read_file", "plugin:dialog|ask",
        "Print_raw_data", "print_raw_data ", "plugin:window|title "}) {
    EXPECT_EQ(check(command, "local"), std::nullopt) << command;
    EXPECT_EQ(check(command, "https://" + product + "/"), std::nullopt) << command;
  }
}

TEST(CapabilityCheck, EveryGroupMatchesOnceForEachOrigin) {
  // plugin:dialog|message has four groups: a page matches one entry of each.
  EXPECT_EQ(check("plugin:dialog|message", "local"), (std::vector<std::string>(4, "local")));
  EXPECT_EQ(check("plugin:dialog|message", "https://" + product + "/giris"),
            (std::vector<std::string>(4, "https://" + product + "/*")));
  // plugin:dialog|save has two groups, so a page on a hosting subdomain gets two grants.
  EXPECT_EQ(check("plugin:dialog|save", "https://x." + hosting + "/")->size(), 2u);
}

TEST(CapabilityCheck, OpenUrlSeesTheSettingsScopeThroughItsSecondGroup) {
  auto page = *url::parse("https://" + product + "/giris");
  // open_url from the product page matches one entry in each of its two groups. The first grant
  // has no scope, and the second carries scope id 1.
  auto grants = authority().check("plugin:opener|open_url", "main", "main", RemotePage{page});
  ASSERT_TRUE(grants.has_value());
  ASSERT_EQ(grants->size(), 2u);
  EXPECT_EQ((*grants)[0].scope_id, std::nullopt);
  EXPECT_EQ((*grants)[1].scope_id, 1u);
  // access() turns the grants into scopes. Only the grant with scope id 1 contributes a command
  // scope, and the opener plugin's global scope comes along as well.
  auto access = authority().access("plugin:opener|open_url", std::move(*grants));
  ASSERT_EQ(access.command_scopes.size(), 1u);
  EXPECT_EQ(nlohmann::ordered_json(access.command_scopes[0].allow).dump(),
            R"([{"url":"ms-settings:*"}])");
  ASSERT_TRUE(access.global_scope.has_value());
  EXPECT_EQ(nlohmann::ordered_json(access.global_scope->allow).dump(),
            R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
  // Other opener and file-system commands see their plugin's global scope and no command scope.
  auto reveal = authority().access(
      "plugin:opener|reveal_item_in_dir",
      *authority().check("plugin:opener|reveal_item_in_dir", "main", "main", LocalPage{}));
  // reveal_item_in_dir's only group has no scope id, so its access has no command scope.
  EXPECT_TRUE(reveal.command_scopes.empty());
  auto write =
      authority().access("plugin:fs|write_file",
                         *authority().check("plugin:fs|write_file", "main", "main", LocalPage{}));
  ASSERT_TRUE(write.global_scope.has_value());
  // The file-system global scope holds the four path entries that app_context_test also checks.
  EXPECT_EQ(write.global_scope->allow.size(), 4u);
}

}  // namespace
