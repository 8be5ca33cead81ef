// Runs on a private display (tests/with-display).
#include "toolkit/app/builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/build_app_context.h"

namespace {

// Each call builds a new context from the embedded asset table, and every test below passes one
// straight to build or run.
toolkit::AppContext test_context() {
  return context::build_app_context(context::embedded_asset_table());
}

// The six plugins are registered in a fixed order, and each setup appends its own name to calls.
// The hook runs after all of them, so the expected vector is the registration order followed by
// "hook".
TEST(Builder, SetsUpPluginsInOrderThenRunsTheHook) {
  std::vector<std::string> calls;
  toolkit::Builder builder;
  // Each name points to a string literal, so capturing it by value in the setup lambda stays valid
  // after the loop ends.
  for (const char* name : {"notification", "opener", "dialog", "fs", "process", "updater"}) {
    builder.plugin(
        *toolkit::PluginBuilder(name)
             .setup([&calls, name](toolkit::AppHandle&) -> std::expected<void, std::string> {
               calls.push_back(name);
               return {};
             })
             .build());
  }
  builder.setup([&](toolkit::AppHandle& app) -> std::expected<void, std::string> {
    calls.push_back("hook");
    // Checked from inside the hook: by the time the hook runs, the app already holds every plugin
    // registered above.
    EXPECT_EQ(app.app().plugins().size(), 6u);
    return {};
  });
  auto built = builder.build(test_context());
  // On failure the error text is streamed into the assertion message, so a broken build explains
  // itself.
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_EQ(calls, (std::vector<std::string>{"notification", "opener", "dialog", "fs", "process",
                                             "updater", "hook"}));
}

// A failing setup hook does not come back in the expected. It is thrown as toolkit::Panic, whose
// text wraps the hook's own message in two fixed prefixes.
TEST(Builder, AnErrorFromTheSetupHookPanicsWithTheFrameworkText) {
  toolkit::Builder builder;
  builder.setup([](toolkit::AppHandle&) -> std::expected<void, std::string> {
    return std::unexpected("window could not be built");
  });
  try {
    (void)builder.build(test_context());
    // Reached only if build returned normally instead of throwing.
    FAIL() << "no panic";
  } catch (const toolkit::Panic& panic) {
    EXPECT_STREQ(panic.what(),
                 "Failed to setup app: error encountered during setup hook: window could not be "
                 "built");
  }
}

// Unlike the hook, a plugin's setup error is returned in the expected's error, prefixed with the
// plugin's name in backticks.
TEST(Builder, APluginSetupErrorFailsTheBuild) {
  toolkit::Builder builder;
  builder.plugin(*toolkit::PluginBuilder("fs")
                      .setup([](toolkit::AppHandle&) -> std::expected<void, std::string> {
                        return std::unexpected("no home");
                      })
                      .build());
  auto built = builder.build(test_context());
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "plugin `fs` failed to set up: no home");
}

TEST(Builder, DefaultDispatcherDeclinesAndASetOneReplacesIt) {
  // One call is fed to both dispatchers. Only its command is looked at, so responder and source
  // stay empty.
  toolkit::ipc::Invoke call{.command = "print_raw_data",
                            .payload = nlohmann::json::object(),
                            .responder = {},
                            .source = {}};
  {
    toolkit::Builder builder;
    auto app = builder.build(test_context());
    ASSERT_TRUE(app.has_value());
    // With no invoke_handler set, the default dispatcher returns false for this call.
    EXPECT_FALSE(app->app().dispatcher()(call));
  }
  toolkit::Builder builder;
  // The handler's bool result is what the dispatcher returns, telling whether the call was taken.
  builder.invoke_handler([](toolkit::ipc::Invoke& c) { return c.command == "print_raw_data"; });
  auto app = builder.build(test_context());
  ASSERT_TRUE(app.has_value());
  EXPECT_TRUE(app->app().dispatcher()(call));
}

TEST(Builder, RunEndsTheProcessWithTheApplicationsExitCode) {
  // EXPECT_EXIT runs the block in a child process. exit(7) from the setup hook must make run end
  // that process with status 7, and the empty pattern accepts any output on stderr.
  EXPECT_EXIT(
      {
        toolkit::Builder builder;
        builder.setup([](toolkit::AppHandle& app) -> std::expected<void, std::string> {
          app.app().exit(7);
          return {};
        });
        (void)builder.run(test_context());
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
