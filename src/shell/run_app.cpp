/*
 * Starts the desktop application. Crash reporting comes first, so later panics are reported. The
 * builder then gets the command dispatcher, six plugins and the window set-up hook. The context is
 * built on a separate thread, and the main loop runs. Any failure along the way ends in a panic.
 */
#include "shell/run_app.h"

#include <cstdlib>
#include <expected>
#include <memory>
#include <string>

#include "context/asset_table.h"
#include "settings.h"
#include "shell/context_thread.h"
#include "shell/crash_report_release.h"
#include "shell/dispatch_app_command.h"
#include "shell/scrub_crash_event.h"
#include "shell/setup_main_window.h"
#include "shell/valid_plugin.h"
#include "toolkit/app/builder.h"
#include "toolkit/app/panic.h"
#include "toolkit/plugins/dialog.h"
#include "toolkit/plugins/fs.h"
#include "toolkit/plugins/notification.h"
#include "toolkit/plugins/opener.h"
#include "toolkit/plugins/process.h"
#include "toolkit/plugins/updater.h"

namespace shell {
namespace {

// Chooses the crash-report DSN. Builds with test hooks let an environment variable override the
// build setting.
std::string_view crash_report_dsn_text() {
#ifdef VOSTANE_TEST_HOOKS
  // Test builds only (never a release): the tests point the program at their own receiver.
  if (const char* text = std::getenv("VOSTANE_TEST_CRASH_REPORT_DSN")) return text;
#endif
  return settings::crash_report_dsn;
}

}  // namespace

crashreport::ClientGuard start_crash_reporting(std::string_view dsn_text) {
  const std::string_view release = crash_report_release();
  auto dsn = crashreport::parse_dsn(dsn_text);
  if (!dsn) toolkit::panic("invalid value for DSN");

  crashreport::ClientOptions options;
  options.dsn = std::move(*dsn);
  options.release = std::string(release);
  options.environment = "production";
  options.traces_sample_rate = 0.15f;
  // Every event passes through scrub_crash_event, which drops the user and request sections before
  // sending.
  options.before_send = std::make_shared<const crashreport::BeforeSend>(&scrub_crash_event);
  auto guard = crashreport::init(std::move(options));

  // Installed after the client exists, so each panic the hook forwards has a client to go to.
  toolkit::set_panic_hook([](std::string_view message, const void* raised_at) {
    crashreport::capture_panic(message, raised_at);
  });
  return guard;
}

void run_app() {
  auto crash_reporting = start_crash_reporting(crash_report_dsn_text());

  toolkit::Builder builder;
  builder.invoke_handler(&dispatch_app_command);
  builder.plugin(valid_plugin(toolkit::plugins::notification::build()))
      .plugin(valid_plugin(toolkit::plugins::opener::build()))
      .plugin(valid_plugin(toolkit::plugins::dialog::build()))
      .plugin(valid_plugin(toolkit::plugins::fs::build()))
      .plugin(valid_plugin(toolkit::plugins::process::build()))
      .plugin(valid_plugin(toolkit::plugins::updater::build()));
  builder.setup(&setup_main_window);

  auto assets = context::embedded_asset_table();
  // The context is built before run, on a thread with a larger stack, and this call waits for it.
  auto context = create_context_on_thread(std::move(assets));

  if (auto ran = builder.run(std::move(context)); !ran) {
    toolkit::panic("error while running the toolkit application: " + ran.error());
  }
  // Only if the loop ever returns: close the client, sending what is queued.
  crash_reporting.release();
}

}  // namespace shell
