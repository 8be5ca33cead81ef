// inspect navigate URL: the main window's decision on a navigation to URL, with an opener that
// records what it would hand to the system instead of handing it.
#include <cstdio>
#include <span>

#include "command.h"
#include "context/build_app_context.h"
#include "main_window_start.h"
#include "shell/handle_navigation.h"
#include "toolkit/plugins/opener.h"

namespace inspect {
namespace {

int run(std::span<char* const> args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: inspect navigate URL\n");
    return 2;
  }
  auto address = url::parse(args[0]);
  if (!address) {
    std::fprintf(stderr, "inspect navigate: not a URL: %.*s\n",
                 static_cast<int>(address.error().reason().size()),
                 address.error().reason().data());
    return 1;
  }
  toolkit::AppHandle app(
      std::make_shared<toolkit::App>(context::build_app_context(context::embedded_asset_table()),
                                     nullptr, std::vector<toolkit::Plugin>{}));
  Json handed_off = nullptr;
  app.manage(toolkit::plugins::opener::Opener{
      [&handed_off](std::string url,
                    std::optional<std::string>) -> std::expected<void, std::string> {
        handed_off = std::move(url);
        return {};
      }});
  const bool allow = shell::handle_navigation(app, start_host(), *address);
  print({{"allow", allow}, {"handed_off", handed_off}});
  return 0;
}

const Registration registration{
    "navigate", "URL  the main window's decision on a navigation to URL (nothing is opened)", &run};

}  // namespace
}  // namespace inspect
