/*
 * Fills unset client options from environment variables read through the given getenv, and picks
 * the spool folder under the user's cache directory.
 */
#include "crashreport/options.h"

#include <pwd.h>
#include <unistd.h>

namespace crashreport {

ClientOptions with_environment_defaults(ClientOptions options, const GetEnv& getenv) {
  auto env = [&](const char* name) -> std::optional<std::string> {
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
  if (!options.dsn) {
    if (auto text = env("SENTRY_DSN")) {
      // An unparsable SENTRY_DSN is ignored, which leaves dsn unset.
      if (auto dsn = parse_dsn(*text)) options.dsn = std::move(*dsn);
    }
  }
  if (!options.release) options.release = env("SENTRY_RELEASE");
  if (!options.environment) options.environment = env("SENTRY_ENVIRONMENT");
  if (!options.environment) options.environment = "production";
  return options;
}

std::filesystem::path spool_folder(const ClientOptions& options, const GetEnv& getenv) {
  if (options.spool_path) return *options.spool_path;
  std::string name = options.release.value_or("");
  name = name.substr(0, name.find('@'));
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    name = "crashreport";
  }
  std::filesystem::path cache;
  // Only absolute paths are accepted, and the password database is the last resort.
  if (const char* xdg = getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = getenv("HOME"); home != nullptr && home[0] == '/') {
    cache = std::filesystem::path(home) / ".cache";
  } else if (const passwd* entry = getpwuid(getuid());
             entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    cache = std::filesystem::path(entry->pw_dir) / ".cache";
  } else {
    return {};
  }
  return cache / name / "crash-reports";
}

}  // namespace crashreport
