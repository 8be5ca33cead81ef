// inspect acl: the access decision of the bridge for one call.
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "command.h"
#include "context/build_app_context.h"
#include "toolkit/acl/acl_json.h"
#include "toolkit/ipc/origin.h"
#include "toolkit/ipc/route.h"

namespace inspect {
namespace {

constexpr const char* kUsage = "[--window L] [--webview L] (--local | --url URL) COMMAND";

int usage() {
  std::fprintf(stderr, "usage: inspect acl %s\n", kUsage);
  return 2;
}

int run(std::span<char* const> args) {
  // Without --window or --webview, the call comes from label "main" for both.
  toolkit::ipc::CallSource source{.window_label = "main", .webview_label = "main", .url = {}};
  std::optional<std::string> command;
  bool origin_given = false;
  // An option that needs a value matches only when one follows; a bare trailing --window or
  // --webview falls through to usage.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--window" && has_value) {
      source.window_label = args[++i];
    } else if (arg == "--webview" && has_value) {
      source.webview_label = args[++i];
    } else if (arg == "--local" && !origin_given) {
      source.url = "app://localhost/index.html";
      source.local = origin_given = true;
    } else if (arg == "--url" && has_value && !origin_given) {
      source.url = args[++i];
      // Classified as the bridge classifies a frame's address.
      source.local = toolkit::ipc::is_local_page(source.url);
      origin_given = true;
    } else if (!arg.starts_with("--") && !command) {
      command = std::string(arg);
    } else {
      return usage();
    }
  }
  // A command and an origin are both required.
  if (!command || !origin_given) return usage();

  const auto ctx = context::build_app_context(context::embedded_asset_table());
  // An empty result means the call is refused; otherwise it holds the grants that allowed it.
  const auto grants = toolkit::ipc::access_check(ctx.access_authority, *command, source);
  // Refusal is a result, not an error, so both outcomes exit with 0.
  if (!grants) {
    print({{"allowed", false}, {"error", toolkit::ipc::not_allowed_text(*command)}});
    return 0;
  }
  Json entries = Json::array();
  for (const auto& grant : *grants) entries.push_back(toolkit::acl::to_json(grant));
  print({{"allowed", true}, {"entries", std::move(entries)}});
  return 0;
}

// Built during static initialisation, which adds "acl" to commands() before main looks it up.
const Registration registration{"acl", kUsage, &run};

}  // namespace
}  // namespace inspect
