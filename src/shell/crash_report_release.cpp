/*
 * Formats the crash-report release label once per process by joining the package name and version
 * with "@".
 */
#include "shell/crash_report_release.h"

#include <mutex>
#include <string>

namespace shell {
namespace {

constexpr std::string_view kPackageName = "vostane-desktop";
constexpr std::string_view kPackageVersion = "1.0.5";

}  // namespace

std::string_view crash_report_release() {
  static std::once_flag once;
  // Function-static, so the view handed out stays valid after each call returns.
  static std::string text;
  std::call_once(once, [] {
    text.reserve(kPackageName.size() + 1 + kPackageVersion.size());
    text.append(kPackageName).append("@").append(kPackageVersion);
  });
  return text;
}

}  // namespace shell
