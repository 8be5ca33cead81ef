// inspect invoke: one command call on the whole native road, as a page in window `main` would
// make it: the bridge's message, the access check, routing, the argument readers, the dispatcher
// or the plugin, and the command body itself (the real print spooler for the application's own
// commands). Prints the page's outcome.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "command.h"
#include "context/build_app_context.h"
#include "shell/dispatch_app_command.h"
#include "toolkit/app/panic.h"
#include "toolkit/ipc/base64.h"
#include "toolkit/ipc/bridge.h"
#include "toolkit/plugins/dialog.h"
#include "toolkit/plugins/fs.h"
#include "toolkit/plugins/notification.h"
#include "toolkit/plugins/opener.h"
#include "toolkit/plugins/process.h"
#include "toolkit/plugins/updater.h"

namespace inspect {
namespace {

constexpr const char* kUsage =
    "[--window L] (--local | --url URL) COMMAND [ARGS_JSON | --bytes FILE]";

int usage() {
  std::fprintf(stderr, "usage: inspect invoke %s\n", kUsage);
  return 2;
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The application as run_app assembles it, without a window: the six plugins, set up, and the
// application's dispatcher.
std::optional<toolkit::AppHandle> make_app() {
  std::vector<toolkit::Plugin> plugins;
  for (auto built : {toolkit::plugins::notification::build(), toolkit::plugins::opener::build(),
                     toolkit::plugins::dialog::build(), toolkit::plugins::fs::build(),
                     toolkit::plugins::process::build(), toolkit::plugins::updater::build()}) {
    if (!built) {
      std::fprintf(stderr, "inspect invoke: %s\n", built.error().c_str());
      return std::nullopt;
    }
    plugins.push_back(std::move(*built));
  }
  toolkit::AppHandle app(
      std::make_shared<toolkit::App>(context::build_app_context(context::embedded_asset_table()),
                                     &shell::dispatch_app_command, std::move(plugins)));
  for (const auto& plugin : app.app().plugins()) {
    if (!plugin.setup) continue;
    if (auto done = plugin.setup(app); !done) {
      std::fprintf(stderr, "inspect invoke: plugin `%s` failed to set up: %s\n",
                   plugin.name.c_str(), done.error().c_str());
      return std::nullopt;
    }
  }
  return app;
}

int run(std::span<char* const> args) {
  std::string window = "main";
  std::optional<std::string> url, command, args_json, bytes_file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--window" && has_value) {
      window = args[++i];
    } else if (arg == "--local" && !url) {
      url = "app://localhost/index.html";
    } else if (arg == "--url" && has_value && !url) {
      url = args[++i];
    } else if (arg == "--bytes" && has_value && !bytes_file && !args_json) {
      bytes_file = args[++i];
    } else if (!arg.starts_with("--") && !command) {
      command = std::string(arg);
    } else if (!arg.starts_with("--") && !args_json && !bytes_file) {
      args_json = std::string(arg);
    } else {
      return usage();
    }
  }
  if (!command || !url) return usage();

  // The message that the bridge script of the calling frame would post.
  Json call = {{"id", 1}, {"cmd", *command}};
  if (bytes_file) {
    auto bytes = read_file(*bytes_file);
    if (!bytes) {
      std::fprintf(stderr, "inspect invoke: cannot read %s\n", bytes_file->c_str());
      return 2;
    }
    call["bytes"] = toolkit::ipc::encode_base64(*bytes);
  } else {
    auto parsed = Json::parse(args_json.value_or("{}"), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
      std::fprintf(stderr, "inspect invoke: ARGS_JSON is not JSON\n");
      return 2;
    }
    call["args"] = std::move(parsed);
  }
  const std::string message = Json{{"url", *url}, {"call", std::move(call)}}.dump();

  auto app = make_app();
  if (!app) return 1;
  std::optional<toolkit::ipc::Reply> reply;
  try {
    toolkit::ipc::handle_message(
        *app, window, window, message,
        toolkit::ipc::Responder([&](toolkit::ipc::Reply answer) { reply = std::move(answer); }));
    // A command that answers later does so from the main loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reply && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
    }
  } catch (const toolkit::Panic& panic) {
    std::fprintf(stderr, "inspect invoke: panic: %s\n", panic.what());
    return toolkit::kPanicExitCode;
  }
  if (!reply) {
    std::fprintf(stderr, "inspect invoke: no answer within 60 seconds\n");
    return 1;
  }
  print({{reply->ok ? "resolved" : "rejected", Json(reply->value)}});
  return 0;
}

const Registration registration{"invoke", kUsage, &run};

}  // namespace
}  // namespace inspect
