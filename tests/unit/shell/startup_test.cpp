/*
 * Tests the shell's startup helpers. create_context_on_thread builds the application context from
 * an asset table, through a builder function the caller may pass. A panic inside that builder is
 * expected to end the whole process with exit code 101 and a single message line. A builder with a
 * very deep stack frame checks how much stack the helper gives it. valid_plugin is expected to
 * turn a plugin that failed to build into a toolkit::Panic, and to hand a built one back with its
 * name.
 */
#include <gtest/gtest.h>

#include "shell/context_thread.h"
#include "shell/valid_plugin.h"
#include "toolkit/app/panic.h"

namespace {

// A builder that panics instead of returning a context, for the exit test below.
toolkit::AppContext panicking_builder(context::AssetTable) {
  toolkit::panic("a pattern did not compile");
}

TEST(ContextThread, BuildsTheContextOnItsOwnThread) {
  auto ctx = shell::create_context_on_thread(context::embedded_asset_table());
  // The embedded asset table must reach the built context, so its index page can be looked up.
  EXPECT_TRUE(ctx.assets->lookup("/index.html").has_value());
}

TEST(ContextThread, APanicWhileBuildingEndsTheProcessWith101AndOneLine) {
  // EXPECT_EXIT runs the call in a child process and matches the regex against that child's
  // stderr. The trailing "\n$" requires the message to end the output with exactly one line break.
  EXPECT_EXIT(shell::create_context_on_thread(context::embedded_asset_table(), &panicking_builder),
              testing::ExitedWithCode(101),
              "generated application context panicked during its creation: a pattern did not "
              "compile\n$");
}

TEST(ContextThread, RunsWithAnEightMebibyteStack) {
  // Uses most of 8 MiB of stack: would overflow a default-sized secondary thread of 2 MiB.
  auto deep = [](context::AssetTable assets) {
    // volatile and the writes to the first and last byte keep the 7 MiB frame from being optimised
    // away.
    volatile char frame[7 * 1024 * 1024];
    frame[0] = 1;
    frame[sizeof frame - 1] = 2;
    return context::build_app_context(std::move(assets));
  };
  // The unary plus turns the captureless lambda into a plain function pointer, the same kind of
  // builder argument as &panicking_builder.
  auto ctx = shell::create_context_on_thread(context::embedded_asset_table(), +deep);
  EXPECT_NE(ctx.assets, nullptr);
}

TEST(ValidPlugin, APluginThatCannotBeBuiltPanicsWithValidPlugin) {
  try {
    // The test expects building a plugin named "Not Valid" to fail, so valid_plugin must throw
    // here rather than return.
    shell::valid_plugin(toolkit::PluginBuilder("Not Valid").build());
    FAIL() << "no panic";
  } catch (const toolkit::Panic& panic) {
    // The panic text is compared exactly, so any change to it breaks this check.
    EXPECT_STREQ(panic.what(), "valid plugin");
  }
  // A plugin that does build passes through unchanged and keeps its name.
  EXPECT_EQ(shell::valid_plugin(toolkit::PluginBuilder("opener").build()).name, "opener");
}

}  // namespace
