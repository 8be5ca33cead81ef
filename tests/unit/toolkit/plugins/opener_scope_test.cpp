/*
 * Checks opener::url_in_scope against a CallAccess that holds a global scope and any number of
 * command scopes, each made of allow and deny entries of the form {"url": pattern}. A URL is
 * admitted when some allow pattern matches and no deny pattern in any scope does. Patterns compare
 * the text byte for byte, and entries without a compilable url pattern admit nothing.
 */
#include "toolkit/plugins/opener_scope.h"

#include <gtest/gtest.h>

namespace {

using toolkit::acl::CallAccess;
using toolkit::acl::CommandScope;
using Json = nlohmann::ordered_json;

// Wraps each pattern as an ordered JSON object with one url key, the entry shape the scope check
// reads.
std::vector<toolkit::acl::ScopeEntry> urls(std::initializer_list<const char*> patterns) {
  std::vector<toolkit::acl::ScopeEntry> entries;
  for (const char* pattern : patterns) entries.push_back(Json{{"url", pattern}});
  return entries;
}

// The program's scopes: the opener's global scope and the command scope of one grant.
CallAccess program_access(bool with_command_scope) {
  CallAccess access;
  // The global scope allows the four schemes, and the optional command scope adds ms-settings on
  // top of them.
  access.global_scope = CommandScope{urls({"mailto:*", "tel:*", "http://*", "https://*"}), {}};
  if (with_command_scope) access.command_scopes.push_back({urls({"ms-settings:*"}), {}});
  return access;
}

// global_only is the result with the global scope alone, and with_command_scope is the result once
// the extra command scope is added. Only ms-settings differs between the two.
TEST(OpenerScope, TheProgramsScopes) {
  struct Case {
    const char* url;
    bool global_only;
    bool with_command_scope;
  };
  const Case cases[] = {
      {"https://elsewhere.example/a/b?c#d", true, true},
      {"http://127.0.0.1:8080/", true, true},
      {"mailto:someone@example.com", true, true},
      {"tel:+905551112233", true, true},
      {"ms-settings:printers", false, true},
      {"ftp://example.com/", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"ms-msdt:whatever", false, false},
      {"HTTPS://EXAMPLE.COM/", false, false},  // patterns match the text byte for byte
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit::plugins::opener::url_in_scope(c.url, program_access(false)), c.global_only)
        << c.url;
    EXPECT_EQ(toolkit::plugins::opener::url_in_scope(c.url, program_access(true)),
              c.with_command_scope)
        << c.url;
  }
}

TEST(OpenerScope, DenyWinsAndNothingIsAllowedWithoutScopes) {
  auto access = program_access(true);
  // A command scope with deny entries alone still blocks a match allowed by the global scope,
  // while other addresses stay allowed.
  access.command_scopes.push_back({{}, urls({"https://blocked.example/*"})});
  EXPECT_FALSE(toolkit::plugins::opener::url_in_scope("https://blocked.example/x", access));
  EXPECT_TRUE(toolkit::plugins::opener::url_in_scope("https://other.example/x", access));
  // A deny in the global scope blocks as well.
  access.global_scope->deny = urls({"tel:*"});
  EXPECT_FALSE(toolkit::plugins::opener::url_in_scope("tel:+90", access));

  // With no scopes at all, even an address that the program's scopes would admit is refused.
  EXPECT_FALSE(toolkit::plugins::opener::url_in_scope("https://example.com/", CallAccess{}));
  // Entries without a `url` pattern, and patterns that do not compile, admit nothing.
  CallAccess odd;
  odd.global_scope =
      CommandScope{{Json{{"path", "*"}}, Json("https://*"), Json{{"url", "[https://*"}}}, {}};
  EXPECT_FALSE(toolkit::plugins::opener::url_in_scope("https://example.com/", odd));
}

}  // namespace
