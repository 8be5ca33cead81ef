// Plugins: named bundles of set-up, state, commands and a page script.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "toolkit/ipc/invoke.h"

namespace toolkit {

class AppHandle;

// Serves one plugin command. The handler owns the call and must answer it through its responder
// (a responder that is dropped rejects the call).
using CommandHandler = std::function<void(AppHandle& app, ipc::Invoke call)>;
using PluginSetup = std::function<std::expected<void, std::string>(AppHandle& app)>;

struct Plugin {
  std::string name;
  PluginSetup setup;
  std::optional<std::string> page_script;
  std::map<std::string, CommandHandler> commands;
};

// Builds a plugin step by step. build() refuses a name that commands could not address: it must
// be non-empty and made of lower-case ASCII letters, digits and '-'.
class PluginBuilder {
 public:
  explicit PluginBuilder(std::string name) { plugin_.name = std::move(name); }

  PluginBuilder& setup(PluginSetup setup) {
    plugin_.setup = std::move(setup);
    return *this;
  }
  PluginBuilder& page_script(std::string script) {
    plugin_.page_script = std::move(script);
    return *this;
  }
  PluginBuilder& command(std::string name, CommandHandler handler) {
    plugin_.commands.insert_or_assign(std::move(name), std::move(handler));
    return *this;
  }

  // Moves the plugin out; the builder is spent afterwards.
  std::expected<Plugin, std::string> build();

 private:
  Plugin plugin_;
};

}  // namespace toolkit
