#include "shell/run_app.h"

#include <expected>
#include <string>

#include "context/asset_table.h"
#include "shell/context_thread.h"
#include "shell/dispatch_app_command.h"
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
void run_app() {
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
  auto context = create_context_on_thread(std::move(assets));

  if (auto ran = builder.run(std::move(context)); !ran) {
    toolkit::panic("error while running the toolkit application: " + ran.error());
  }
}

}  // namespace shell
