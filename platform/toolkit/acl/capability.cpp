/*
 * Compiles remote-origin patterns, keeping the source text alongside the result, and reads the
 * plugin name out of a command identifier.
 */
#include "toolkit/acl/capability.h"

namespace toolkit::acl {

std::expected<RemoteOrigin, std::string> RemoteOrigin::compile(std::string pattern) {
  auto compiled = url::UrlPattern::compile_remote_origin(pattern);
  if (!compiled) return std::unexpected(compiled.error().reason());
  // The compiled pattern is shared, so copies of a grant share one compiled pattern.
  return RemoteOrigin{.pattern = std::move(pattern),
                      .compiled = std::make_shared<const url::UrlPattern>(std::move(*compiled))};
}

std::optional<std::string_view> plugin_of(std::string_view command) {
  constexpr std::string_view prefix = "plugin:";
  if (!command.starts_with(prefix)) return std::nullopt;
  command.remove_prefix(prefix.size());
  const auto bar = command.find('|');
  // "plugin:fs|read" gives "fs", while "plugin:fs" with no bar gives nothing; the view points into
  // the caller's text.
  if (bar == std::string_view::npos) return std::nullopt;
  return command.substr(0, bar);
}

}  // namespace toolkit::acl
