/*
 * Implements the opener plugin. Set-up stores an Opener holding the chosen open function as app
 * state. The open_url command reads url and with, rewrites the address through the URL parser and
 * checks it against the call's scopes. It then hands the address to that stored function. The page
 * script sends qualifying link clicks to the command.
 */
#include "toolkit/plugins/opener.h"

#include <gio/gio.h>

#include <memory>

#include "toolkit/app/app.h"
#include "toolkit/ipc/args.h"
#include "toolkit/plugins/opener_scope.h"
#include "url/url.h"

namespace toolkit::plugins::opener {
namespace {

// Clicks already handled, with a non-primary button, or with Meta or Alt held are left to the
// page. The link is searched along the composed path, so links inside shadow trees are found too.
constexpr std::string_view kPageScript = R"JS((() => {
  'use strict';
  const bridge = window.__toolkit;
  if (!bridge) return;
  const invoke = bridge.invoke;
  const Anchor = HTMLAnchorElement;
  const Area = HTMLAreaElement;
  const external = ['http:', 'https:', 'mailto:', 'tel:'];
  // Links that would open a new window, or that are clicked with Ctrl or Shift, open in the
  // system's handler instead.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof Anchor || node instanceof Area);
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    if (!external.includes(link.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', {url: link.href}).catch(() => {});
  });
})();
)JS";

// plugin:opener|open_url {url, with?}: opens an address the opener's scopes admit.
void open_url_command(AppHandle& app, ipc::Invoke call) {
  auto address = ipc::read_arg<std::string>(call, "open_url", "url");
  if (!address) return call.responder.reject(address.error());
  auto with = ipc::read_arg<std::optional<std::string>>(call, "open_url", "with");
  if (!with) return call.responder.reject(with.error());
  // Scopes are matched against the address as the URL parser writes it.
  auto parsed = url::parse(*address);
  // When parsing fails, the raw text is both checked and opened as given. Otherwise the parser's
  // href is used for both, so the address opened is the one the scopes matched.
  std::string target = parsed ? std::string(parsed->href()) : *address;
  if (!url_in_scope(target, call.access)) {
    return call.responder.reject("Not allowed to open url " + target);
  }
  auto opened = app.state<Opener>().open_url(std::move(target), std::move(*with));
  if (!opened) return call.responder.reject(opened.error());
  call.responder.resolve(nullptr);
}

}  // namespace

std::string_view page_script() {
  return kPageScript;
}

std::expected<void, std::string> open_with_system(std::string url,
                                                  std::optional<std::string> with) {
  // A named program is refused before anything is launched. GIO's message is copied before the
  // GError is freed, with a fallback text when no error was set.
  if (with) return std::unexpected("opening with a named program is not supported: " + *with);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return std::unexpected("cannot open " + url + ": " + text);
}

std::expected<Plugin, std::string> build() {
  return build(&open_with_system);
}

std::expected<Plugin, std::string> build(OpenUrl open_url) {
  return PluginBuilder("opener")
      .setup([open_url = std::move(open_url)](AppHandle& app) -> std::expected<void, std::string> {
        app.manage(Opener{open_url});
        return {};
      })
      .page_script(std::string(kPageScript))
      .command("open_url", &open_url_command)
      .build();
}

}  // namespace toolkit::plugins::opener
