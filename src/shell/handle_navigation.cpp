/*
 * Decides whether the main window may follow a link. Trusted addresses load in place. Other
 * addresses are refused, and those with a web or contact scheme are opened by the system instead.
 */
#include "shell/handle_navigation.h"

#include "shell/is_trusted_url.h"
#include "toolkit/plugins/opener.h"

namespace shell {

bool may_hand_off(const url::Url& target) {
  const auto scheme = target.scheme();
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

bool handle_navigation(const toolkit::AppHandle& app, const std::optional<std::string>& start_host,
                       const url::Url& target) {
  if (is_trusted_url(target, start_host)) return true;
  auto& opener = app.state<toolkit::plugins::opener::Opener>();
  if (may_hand_off(target)) (void)opener.open_url(std::string(target.href()), std::nullopt);
  return false;
}

}  // namespace shell
