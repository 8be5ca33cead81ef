/*
 * Assembles the App from the dispatcher, plugins and set-up hook collected by Builder, and runs
 * the GTK main loop. Windows are made through one process-wide WindowFactory, which
 * set_window_factory installs before build needs it. build goes in a fixed order: GTK start-up,
 * asset preparation, App construction, plugin set-up in list order, window creation, then the
 * hook.
 */
#include "toolkit/app/builder.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "toolkit/app/main_loop.h"
#include "toolkit/app/panic.h"
#include "toolkit/app/window_factory.h"

namespace toolkit {
namespace {

// A function-local static is built on first use, so setting or reading the factory does not depend
// on static initialisation order.
WindowFactory& factory_slot() {
  static WindowFactory factory;
  return factory;
}

}  // namespace

void set_window_factory(WindowFactory factory) {
  factory_slot() = std::move(factory);
}
const WindowFactory& window_factory() {
  return factory_slot();
}

Builder::Builder() : dispatcher_([](ipc::Invoke&) { return false; }) {}

Builder& Builder::invoke_handler(CommandDispatcher dispatcher) {
  dispatcher_ = std::move(dispatcher);
  return *this;
}

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

std::expected<AppHandle, std::string> Builder::build(AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("cannot open the display: GTK could not be initialised");
  }
  // Assets are prepared before any plugin or window can look them up.
  context.assets->prepare();
  AppHandle handle(
      std::make_shared<App>(std::move(context), std::move(dispatcher_), std::move(plugins_)));
  for (const auto& plugin : handle.app().plugins()) {
    if (!plugin.setup) continue;
    // The first plugin that fails stops the build; plugins after it are never set up.
    if (auto done = plugin.setup(handle); !done) {
      return std::unexpected("plugin `" + plugin.name + "` failed to set up: " + done.error());
    }
  }
  for (const auto& entry : handle.config().window_entries) {
    if (!entry.create) continue;
    // Checked only when an entry asks for a window, so an application without created windows
    // builds without a backend.
    if (!window_factory()) return std::unexpected("no window backend is linked in");
    if (auto built = window_factory()(handle, entry); !built) return std::unexpected(built.error());
  }
  if (setup_) {
    if (auto done = setup_(handle); !done) {
      panic("Failed to setup app: error encountered during setup hook: " + done.error());
    }
  }
  return handle;
}

std::expected<void, std::string> Builder::run(AppContext context) {
  auto built = build(std::move(context));
  if (!built) return std::unexpected(built.error());
  AppHandle app = std::move(*built);
  // App::exit quits the loop only while it runs, so an exit requested during build must skip
  // gtk_main, or the loop would never end.
  if (!app.app().exit_requested()) gtk_main();
  rethrow_deferred();
  // std::exit does not return, so run's return type only ever carries build errors.
  std::exit(app.app().exit_code());
}

}  // namespace toolkit
