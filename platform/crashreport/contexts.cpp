/*
 * Builds the os, device and app contexts of an event from uname, sysconf, the first readable
 * os-release file and the release string, and parses that file's KEY=VALUE lines. default_contexts
 * calls parse_os_release and copies three of its keys into the os context.
 */
#include "crashreport/contexts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace crashreport {

std::map<std::string, std::string> parse_os_release(std::string_view text) {
  std::map<std::string, std::string> values;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line with no newline is still read: npos empties the rest of the text, which ends the
    // loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    const auto equals = line.find('=');
    // Blank lines, comments and lines with no '=' or an empty key are skipped.
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos || equals == 0) {
      continue;
    }
    const std::string key(line.substr(0, equals));
    std::string_view raw = line.substr(equals + 1);
    std::string value;
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
      const char quote = raw.front();
      raw.remove_prefix(1);
      // A value that opens with a quote must close with the same quote, else the whole line is
      // dropped.
      if (raw.empty() || raw.back() != quote) continue;  // unterminated: not a valid line
      raw.remove_suffix(1);
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash escapes the next character only inside double quotes: KEY="a\"b" gives a"b;
        // a lone trailing backslash is kept; single-quoted text is taken literally.
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
      }
    } else {
      value = raw;
    }
    // A key that appears twice keeps its later value.
    values[key] = std::move(value);
  }
  return values;
}

nlohmann::json default_contexts(std::string_view release, Clock::time_point app_start,
                                bool with_host_name) {
  nlohmann::json contexts = nlohmann::json::object();
  utsname uts{};
  const bool have_uts = uname(&uts) == 0;

  nlohmann::json os = nlohmann::json::object();
  if (have_uts) {
    os["name"] = uts.sysname;
    os["version"] = uts.release;
    os["kernel_version"] = uts.release;
    os["build"] = uts.version;
  }
  // The first path that opens is used and the loop stops there, so the second file is read only
  // when the first cannot be opened.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    if (!file) continue;
    std::stringstream text;
    text << file.rdbuf();
    const auto values = parse_os_release(text.str());
    auto copy = [&](const char* key, const char* field) {
      if (auto found = values.find(key); found != values.end()) os[field] = found->second;
    };
    copy("ID", "distribution_name");
    copy("VERSION_ID", "distribution_version");
    copy("PRETTY_NAME", "distribution_pretty_name");
    break;
  }
  contexts["os"] = std::move(os);

  nlohmann::json device = nlohmann::json::object();
  if (have_uts) device["arch"] = uts.machine;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 when a value is unknown, so memory_size is left out then; the product is
  // taken in 64 bits, e.g. 4194304 pages of 4096 bytes give 17179869184.
  if (pages > 0 && page_size > 0) {
    device["memory_size"] =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
  }
  if (with_host_name && have_uts) device["name"] = uts.nodename;
  contexts["device"] = std::move(device);

  nlohmann::json app = {{"app_start_time", rfc3339(app_start)}};
  if (const auto at = release.find('@'); at != std::string_view::npos) {
    app["app_name"] = release.substr(0, at);
    app["app_version"] = release.substr(at + 1);
  } else if (!release.empty()) {
    app["app_name"] = release;
  }
  contexts["app"] = std::move(app);
  return contexts;
}

}  // namespace crashreport
