#include "toolkit/app/app.h"

#include <gtk/gtk.h>

namespace toolkit {

App::App(AppContext context, CommandDispatcher dispatcher, std::vector<Plugin> plugins)
    : context_(std::move(context)),
      dispatcher_(std::move(dispatcher)),
      plugins_(std::move(plugins)) {}

const Plugin* App::plugin(std::string_view name) const {
  for (const auto& plugin : plugins_) {
    if (plugin.name == name) return &plugin;
  }
  return nullptr;
}

void App::add_window(std::string label, std::shared_ptr<void> window) {
  windows_.insert_or_assign(std::move(label), std::move(window));
}

void App::remove_window(const std::string& label) {
  // Keep the window alive until it is out of the map: its destructor may call back into us.
  auto node = windows_.extract(label);
  if (!node.empty() && windows_.empty()) exit(0);
}

void App::exit(int code) {
  exit_code_ = code;
  exit_requested_ = true;
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace toolkit
