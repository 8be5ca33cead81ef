/*
 * Checks that PluginBuilder accepts only names usable in command addresses, that it keeps the page
 * script and commands it was given, and that a Responder answers exactly once, rejecting when it
 * is dropped unanswered.
 */
#include "toolkit/app/plugin.h"

#include <gtest/gtest.h>

namespace {

// Lowercase letters, digits and hyphens pass. Empty names, capitals, spaces, and the ':' and '|'
// that separate parts of addresses such as plugin:probe|echo are refused.
TEST(PluginBuilder, AcceptsAddressableNamesOnly) {
  struct Case {
    const char* name;
    bool valid;
  };
  for (auto [name, valid] :
       {Case{"opener", true}, Case{"fs", true}, Case{"single-instance", true}, Case{"log2", true},
        Case{"", false}, Case{"Opener", false}, Case{"open|url", false}, Case{"plugin:x", false},
        Case{"a b", false}}) {
    EXPECT_EQ(toolkit::PluginBuilder(name).build().has_value(), valid) << name;
  }
}

TEST(PluginBuilder, KeepsPageScriptAndCommands) {
  auto plugin = toolkit::PluginBuilder("dialog")
                    .page_script("window.x = 1;")
                    .command("message", [](toolkit::AppHandle&, toolkit::ipc::Invoke) {})
                    .build();
  ASSERT_TRUE(plugin.has_value());
  EXPECT_EQ(plugin->page_script, "window.x = 1;");
  EXPECT_TRUE(plugin->commands.contains("message"));
}

// Two replies in total show that the reject after resolve was dropped, and that only the moved-to
// Responder rejected on destruction while the moved-from one stayed silent.
TEST(Responder, AnswersOnceAndRejectsWhenDropped) {
  std::vector<toolkit::ipc::Reply> replies;
  {
    toolkit::ipc::Responder responder([&](toolkit::ipc::Reply r) { replies.push_back(r); });
    responder.resolve(nullptr);
    responder.reject("late");  // ignored
  }
  {
    toolkit::ipc::Responder dropped([&](toolkit::ipc::Reply r) { replies.push_back(r); });
    toolkit::ipc::Responder moved = std::move(dropped);
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_TRUE(replies[0].value.is_null());
  EXPECT_FALSE(replies[1].ok);
  EXPECT_TRUE(replies[1].value.is_string());
}

}  // namespace
