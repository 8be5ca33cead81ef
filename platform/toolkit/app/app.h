// The running application and the cheap handle through which code reaches it.
//
// Thread rules: the application lives on the main thread. state() and manage() may be called from
// any thread; everything else only from the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/app/context.h"
#include "toolkit/app/plugin.h"
#include "toolkit/app/state_registry.h"
#include "toolkit/ipc/invoke.h"

namespace toolkit {

// The application's own command dispatcher: returns true when it recognised the command and
// answered the call, false (leaving the call unanswered) when the name is not one of its own.
using CommandDispatcher = std::function<bool(ipc::Invoke& call)>;

class App {
 public:
  App(AppContext context, CommandDispatcher dispatcher, std::vector<Plugin> plugins);

  const AppContext& context() const { return context_; }
  AppContext& context() { return context_; }
  const AppConfiguration& config() const { return context_.configuration; }
  StateRegistry& states() { return states_; }

  const std::vector<Plugin>& plugins() const { return plugins_; }
  const Plugin* plugin(std::string_view name) const;
  const CommandDispatcher& dispatcher() const { return dispatcher_; }

  // Windows are owned by the application; the last one closing ends it with exit code 0.
  void add_window(std::string label, std::shared_ptr<void> window);
  void remove_window(const std::string& label);
  bool has_window(const std::string& label) const { return windows_.contains(label); }
  std::size_t window_count() const { return windows_.size(); }

  // Ends the main loop; the process then exits with `code`.
  void exit(int code);
  int exit_code() const { return exit_code_; }
  bool exit_requested() const { return exit_requested_; }

 private:
  AppContext context_;
  CommandDispatcher dispatcher_;
  std::vector<Plugin> plugins_;
  StateRegistry states_;
  std::map<std::string, std::shared_ptr<void>> windows_;
  int exit_code_ = 0;
  bool exit_requested_ = false;
};

// Shares the running application; copying it is cheap.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<App> app) : app_(std::move(app)) {}

  App& app() const { return *app_; }
  const AppConfiguration& config() const { return app_->config(); }

  template <class T>
  bool manage(T value) const {
    return app_->states().manage(std::move(value));
  }
  // Panics when no state of type T was registered.
  template <class T>
  T& state() const {
    return app_->states().get<T>();
  }

 private:
  std::shared_ptr<App> app_;
};

}  // namespace toolkit
