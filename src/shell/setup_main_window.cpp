/*
 * Opens the main window on the start address. The address is parsed, and the configured "main"
 * window entry is copied with that address. The window is then built with developer tools off, a
 * navigation policy and a download guard, and the policy and guard trust the same hosts.
 */
#include "shell/setup_main_window.h"

#include <algorithm>

#include "settings.h"
#include "shell/handle_navigation.h"
#include "shell/is_trusted_url.h"
#include "toolkit/app/panic.h"
#include "toolkit/guard/window_guard.h"
#include "toolkit/webview/window_builder.h"
#include "url/url.h"

namespace shell {

std::expected<void, std::string> setup_main_window(toolkit::AppHandle& app) {
  return setup_main_window_on(app, settings::start_url);
}

std::expected<void, std::string> setup_main_window_on(toolkit::AppHandle& app,
                                                      std::string_view start_url_text) {
  // The handle is copied first so the navigation policy can own its own handle.
  toolkit::AppHandle handle = app;
  const std::string start_url(start_url_text);
  auto parsed = url::parse(start_url);
  if (!parsed) {
    toolkit::panic("Geçersiz masaüstü uygulama URL'si `" + start_url +
                   "`: " + std::string(parsed.error().reason()));
  }
  // An address without a host leaves start_host empty, so only the built-in hosts are trusted.
  std::optional<std::string> start_host;
  if (parsed->has_host()) start_host = std::string(parsed->hostname());

  const auto& entries = app.config().window_entries;
  const auto main = std::ranges::find(entries, "main", &toolkit::WindowEntry::label);
  if (main == entries.end()) toolkit::panic("main window config missing");
  toolkit::WindowEntry entry = *main;
  entry.url = toolkit::WindowUrl::external(*parsed);

  auto builder = toolkit::webview::WindowBuilder::from_entry(app, std::move(entry));
  if (!builder) return std::unexpected(builder.error());
  builder->devtools(false);
  // Downloads are saved only from the pages that stay in the window.
  toolkit::guard::TrustedPage trusted = [start_host](const url::Url& page) {
    return is_trusted_url(page, start_host);
  };
  builder->navigation_handler(NavigationPolicy{std::move(handle), std::move(start_host)});
  auto window = std::move(*builder).build();
  if (!window) return std::unexpected(window.error());
  return toolkit::guard::guard_window(
      *window, {.trusted_page = std::move(trusted), .start_address = start_url});
}

}  // namespace shell
