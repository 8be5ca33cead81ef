// The runtime authority's check on a hand-made capability.
#include <gtest/gtest.h>

#include <thread>

#include "ipc_test_app.h"

namespace {

using namespace ipc_test;
using toolkit::acl::LocalPage;
using toolkit::acl::RemotePage;
using toolkit::acl::RuntimeAuthority;

RuntimeAuthority authority() {
  toolkit::acl::AppCapability capability;
  capability.command_grants["cmd"] = {
      local_grant({"main"}, 1),
      remote_grant("https://a.test/*", {"main"}, 2),
      remote_grant("https://*.b.test/*", {"main", "popup-?"}),
      local_grant({"nothing"}, 3, {"preview-*"}),
      remote_grant("https://a.test/*", {"[ab]*"}, 4),
  };
  // This grant has no scope id, so the check helper reports it as 0.
  capability.command_grants["other"] = {local_grant({"main"})};
  // Scope 3 is left undefined, which the access test below relies on.
  capability.command_scopes[1].allow.push_back(url_scope("one"));
  capability.command_scopes[2].allow.push_back(url_scope("two"));
  capability.command_scopes[2].deny.push_back(url_scope("two-denied"));
  capability.global_scopes["fs"].allow.push_back(url_scope("global"));
  return RuntimeAuthority({}, std::move(capability));
}

// The scope ids of the grants a check yields, in order (0 for none); nothing when refused.
std::optional<std::vector<std::uint64_t>> check(const RuntimeAuthority& authority,
                                                std::string_view command, std::string_view window,
                                                std::string_view webview,
                                                std::optional<std::string_view> remote_url) {
  std::optional<std::vector<toolkit::acl::CommandGrant>> grants;
  if (remote_url) {
    auto page = url::parse(*remote_url);
    EXPECT_TRUE(page.has_value()) << *remote_url;
    grants = authority.check(command, window, webview, RemotePage{*page});
  } else {
    grants = authority.check(command, window, webview, LocalPage{});
  }
  if (!grants) return std::nullopt;
  std::vector<std::uint64_t> ids;
  // A grant without a scope id becomes 0; the ids used here start at 1, so 0 stands only for a
  // missing id.
  for (const auto& grant : *grants) ids.push_back(grant.scope_id.value_or(0));
  return ids;
}

TEST(RuntimeAuthority, RetainsTheMatchingGrantsInListOrder) {
  const auto auth = authority();
  using Ids = std::vector<std::uint64_t>;
  struct Case {
    const char* command;
    const char* window;
    const char* webview;
    std::optional<std::string_view> url;  // nothing: a local page
    std::optional<Ids> expected;
  };
  const Case cases[] = {
      {"cmd", "main", "main", std::nullopt, Ids{1}},
      {"cmd", "main", "main", "https://a.test/x", Ids{2}},
      {"cmd", "main", "main", "https://x.b.test/", Ids{0}},
      {"cmd", "main", "main", "https://b.test/", std::nullopt},
      {"cmd", "popup-1", "main", "https://x.b.test/", Ids{0}},
      {"cmd", "popup-12", "main", "https://x.b.test/", std::nullopt},
      // A web-view pattern admits whatever the window is called.
      {"cmd", "other", "preview-7", std::nullopt, Ids{3}},
      {"cmd", "main", "preview-", std::nullopt, Ids{1, 3}},
      {"cmd", "other", "preview-7", "https://a.test/", std::nullopt},
      // Window globs with sets: "[ab]*" admits "a..." and "b...".
      {"cmd", "admin", "x", "https://a.test/", Ids{4}},
      {"cmd", "main", "x", "https://a.test/", Ids{2}},
      {"cmd", "b", "x", "https://a.test/", Ids{4}},
      {"cmd", "c", "x", "https://a.test/", std::nullopt},
      // A remote page never matches a local grant, nor a local page a remote one.
      {"cmd", "nothing", "x", "https://a.test/", std::nullopt},
      {"cmd", "admin", "x", std::nullopt, std::nullopt},
      {"other", "main", "main", std::nullopt, Ids{0}},
      {"other", "main", "main", "https://a.test/", std::nullopt},
      {"absent", "main", "main", std::nullopt, std::nullopt},
      {"", "main", "main", std::nullopt, std::nullopt},
      {"cm", "main", "main", std::nullopt, std::nullopt},
      {"cmdx", "main", "main", std::nullopt, std::nullopt},
  };
  // Command names are matched exactly, so "", "cm" and "cmdx" are refused like an unknown command.
  for (const auto& c : cases) {
    EXPECT_EQ(check(auth, c.command, c.window, c.webview, c.url), c.expected)
        << c.command << " " << c.window << "/" << c.webview << " " << c.url.value_or("local");
  }
}

TEST(RuntimeAuthority, TheResultIsACopyWithItsOwnPatterns) {
  const auto auth = authority();
  auto page = *url::parse("https://a.test/");
  auto grants = auth.check("cmd", "main", "main", RemotePage{page});
  ASSERT_TRUE(grants.has_value());
  ASSERT_EQ(grants->size(), 1u);
  // std::get throws if the grant's origin is not remote, which fails the test.
  const auto& copy = std::get<toolkit::acl::RemoteOrigin>((*grants)[0].origin);
  EXPECT_EQ(copy.pattern, "https://a.test/*");
  // The compiled matcher must be present and accept the page by itself, without going through the
  // authority.
  ASSERT_NE(copy.compiled, nullptr);
  EXPECT_TRUE(copy.compiled->test(page));
  EXPECT_EQ((*grants)[0].window_patterns.at(0).pattern(), "main");
}

// A list with more distinct patterns than the check remembers answers for, each pattern used
// twice with other window labels; and the same authority after a move.
TEST(RuntimeAuthority, ManyDistinctPatternsAndAMovedAuthority) {
  toolkit::acl::AppCapability capability;
  auto& grants = capability.command_grants["cmd"];
  // The loops add 24 grants over 12 hosts: round 0 gives window main the ids 1 to 12, and round 1
  // gives window other 101 to 112; for host h3 the checks expect 4 and 104.
  for (int round = 0; round < 2; ++round) {
    for (std::uint64_t i = 0; i < 12; ++i) {
      const std::string window = round == 0 ? "main" : "other";
      grants.push_back(remote_grant("https://h" + std::to_string(i) + ".test/*", {window.c_str()},
                                    round * 100 + i + 1));
    }
  }
  RuntimeAuthority original({}, std::move(capability));
  // Only the moved-to authority is checked below.
  const RuntimeAuthority moved(std::move(original));
  using Ids = std::vector<std::uint64_t>;
  for (std::uint64_t i = 0; i < 12; ++i) {
    const std::string page = "https://h" + std::to_string(i) + ".test/x";
    EXPECT_EQ(check(moved, "cmd", "main", "main", page), Ids{i + 1}) << page;
    EXPECT_EQ(check(moved, "cmd", "other", "main", page), Ids{100 + i + 1}) << page;
  }
  // The hosts run from h0 to h11, so no grant names h12.
  EXPECT_EQ(check(moved, "cmd", "main", "main", "https://h12.test/"), std::nullopt);
}

// The label-pattern list of a grant: one pattern held in place, more on the heap; copies equal.
TEST(GlobList, KeepsItsPatternsInOrderThroughCopies) {
  // The counts 0, 1, 2 and 5 cover an empty list, a single pattern and several.
  for (std::size_t count : {0u, 1u, 2u, 5u}) {
    toolkit::acl::GlobList list;
    for (std::size_t i = 0; i < count; ++i)
      list.push_back(*url::Glob::compile("w" + std::to_string(i)));
    toolkit::acl::GlobList copy = list;
    toolkit::acl::GlobList assigned{*url::Glob::compile("old")};
    // The assignment must drop "old" entirely and leave exactly count patterns, even when count is
    // 0.
    assigned = copy;
    for (const auto* l : {&list, &copy, &assigned}) {
      ASSERT_EQ(l->size(), count);
      std::size_t i = 0;
      for (const auto& glob : *l) EXPECT_EQ(glob.pattern(), "w" + std::to_string(i++));
    }
    // at checks bounds, so asking for the element one past the last throws.
    EXPECT_THROW((void)copy.at(count), std::out_of_range);
  }
}

TEST(RuntimeAuthority, AccessGathersTheNamedCommandScopesAndThePluginsGlobalScope) {
  const auto auth = authority();
  // As in the table above, this yields the grants with scope ids 1 and 3.
  auto grants = auth.check("cmd", "main", "preview-", LocalPage{});
  ASSERT_TRUE(grants.has_value());
  // "plugin:fs|write" names plugin fs, so the global scope comes from global_scopes["fs"].
  auto access = auth.access("plugin:fs|write", *grants);
  EXPECT_EQ(access.grants.size(), 2u);
  // Scope 1 exists; scope 3 is named but not defined, and gives nothing.
  ASSERT_EQ(access.command_scopes.size(), 1u);
  EXPECT_EQ(access.command_scopes[0].allow, std::vector{url_scope("one")});
  ASSERT_TRUE(access.global_scope.has_value());
  EXPECT_EQ(access.global_scope->allow, std::vector{url_scope("global")});

  // This grant is built by hand rather than taken from check; its scope 2 brings both an allow
  // list and a deny list.
  auto remote =
      auth.access("plugin:opener|open_url", {remote_grant("https://a.test/*", {"main"}, 2)});
  ASSERT_EQ(remote.command_scopes.size(), 1u);
  EXPECT_EQ(remote.command_scopes[0].deny, std::vector{url_scope("two-denied")});
  // No global scope is defined for opener.
  EXPECT_FALSE(remote.global_scope.has_value());
  // The application's own commands belong to no plugin.
  EXPECT_FALSE(auth.access("fs", {}).global_scope.has_value());
}

TEST(RuntimeAuthority, PluginNames) {
  // The prefix is matched case-sensitively, a '|' must follow the name, and the name may be empty.
  EXPECT_EQ(toolkit::acl::plugin_of("plugin:fs|write"), "fs");
  EXPECT_EQ(toolkit::acl::plugin_of("plugin:|write"), "");
  EXPECT_EQ(toolkit::acl::plugin_of("plugin:fs"), std::nullopt);
  EXPECT_EQ(toolkit::acl::plugin_of("print_raw_data"), std::nullopt);
  EXPECT_EQ(toolkit::acl::plugin_of("Plugin:fs|write"), std::nullopt);
}

// Four threads each run 500 rounds of two checks on one const authority. wrong counts both a
// refused match and an accepted non-match, and it is atomic because all threads add to it.
TEST(RuntimeAuthority, ChecksFromSeveralThreadsAtOnce) {
  const auto auth = authority();
  const auto page = *url::parse("https://x.b.test/");
  std::vector<std::thread> threads;
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (!auth.check("cmd", "main", "main", RemotePage{page})) ++wrong;
        if (auth.check("cmd", "main", "main", RemotePage{*url::parse("https://b.test/")})) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
