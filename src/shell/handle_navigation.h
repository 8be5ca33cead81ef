#pragma once

#include <optional>
#include <string>

#include "toolkit/app/app.h"
#include "url/url.h"

namespace shell {

// Decides a navigation of the main window: trusted addresses (is_trusted_url) proceed; any other
// address is refused, and handed to the system's default handler through the opener plugin when
// its scheme is http, https, mailto or tel. Other schemes (file:, data:, javascript:, ftp:, or a
// registered protocol handler such as ms-msdt:) are refused without hand-off: a page must not be
// able to start programs through them. The opener's result is ignored. Panics with the state
// lookup's message when the opener plugin was never set up.
bool handle_navigation(const toolkit::AppHandle& app, const std::optional<std::string>& start_host,
                       const url::Url& target);

// True for the schemes an untrusted address may be handed to the system with.
bool may_hand_off(const url::Url& target);

// The navigation handler of the main window, with what it captured.
struct NavigationPolicy {
  toolkit::AppHandle app;
  // Declared after `app`, so released before it.
  std::optional<std::string> start_host;

  bool operator()(const url::Url& target) const {
    return handle_navigation(app, start_host, target);
  }
};

}  // namespace shell
