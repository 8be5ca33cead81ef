// Assembles an application and runs it.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/app/app.h"

namespace toolkit {

// Called once on the main thread after the application and its plugins are built.
using SetupHook = std::function<std::expected<void, std::string>(AppHandle& app)>;

class Builder {
 public:
  // The framework's default dispatcher declines every command.
  Builder();

  // Replaces the command dispatcher (the default one is discarded).
  Builder& invoke_handler(CommandDispatcher dispatcher);
  // Adds a plugin; plugins are set up in the order they are added.
  Builder& plugin(Plugin plugin);
  Builder& setup(SetupHook hook);

  const std::vector<Plugin>& plugins() const { return plugins_; }

  // Builds the application without running it: plugins are set up, then every window entry with
  // `create` set is built, then the set-up hook runs (an error from it panics with
  // "Failed to setup app: error encountered during setup hook: " and the error text).
  // Returns an error when the application cannot be built.
  std::expected<AppHandle, std::string> build(AppContext context);

  // build(), then the GTK main loop on the calling thread. When the application exits, the process
  // ends from inside run() with the application's exit code: on success run() never returns.
  std::expected<void, std::string> run(AppContext context);

 private:
  CommandDispatcher dispatcher_;
  std::vector<Plugin> plugins_;
  SetupHook setup_;
};

}  // namespace toolkit
