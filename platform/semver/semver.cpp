/*
 * Parses semantic version texts into Version values, prints them back and orders them by
 * precedence. parse splits off build metadata at the first '+', then the pre-release at the first
 * '-' of what is left. It then needs exactly three dot-separated core numbers and checks every
 * part with the helpers above it. Numeric pre-release identifiers are stored as integers, so
 * compare orders them by value and to_string prints them without padding. compare ignores build
 * metadata, so two versions that differ only there compare 0 even though operator== tells them
 * apart.
 */
#include "semver/semver.h"

#include <algorithm>
#include <charconv>
#include <ranges>

namespace semver {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// all_of holds for an empty view, so each caller rejects empty text before relying on this.
bool all_digits(std::string_view s) {
  return std::ranges::all_of(s, is_digit);
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view text,
                                                       std::string_view what) {
  if (text.empty()) return std::unexpected(std::string(what) + " is empty");
  if (!all_digits(text)) return std::unexpected(std::string(what) + " is not a number");
  // A lone "0" is allowed; "01" is rejected before any conversion.
  if (text.size() > 1 && text[0] == '0') {
    return std::unexpected(std::string(what) + " has a leading zero");
  }
  std::uint64_t value = 0;
  // Only digits reach here, so the one failure left is out of range: 18446744073709551616 (2^64)
  // reports "too large".
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(std::string(what) + " is too large");
  }
  return value;
}

// Splits on '.', checking every identifier's characters; empty identifiers are errors.
std::expected<std::vector<std::string_view>, std::string> identifiers(std::string_view text,
                                                                      std::string_view what) {
  std::vector<std::string_view> out;
  // split() yields no part at all for an empty text, which is one empty identifier here.
  if (text.empty()) return std::unexpected("empty " + std::string(what) + " identifier");
  for (auto part : std::views::split(text, '.')) {
    std::string_view id(part.begin(), part.end());
    if (id.empty()) return std::unexpected("empty " + std::string(what) + " identifier");
    if (!std::ranges::all_of(id, is_identifier_char)) {
      return std::unexpected("invalid character in " + std::string(what) + " identifier `" +
                             std::string(id) + "`");
    }
    out.push_back(id);
  }
  return out;
}

}  // namespace

std::expected<Version, std::string> parse(std::string_view text) {
  Version version;
  std::string_view core = text;
  std::string_view pre, build;
  bool has_pre = false, has_build = false;
  // '+' is split first so that a hyphen in build metadata is not read as a pre-release:
  // "1.0.0+b-7" has build "b-7" and no pre-release. Only the first '-' splits, so "1.0.0-rc-1" has
  // pre-release "rc-1".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  std::vector<std::string_view> numbers;
  // An empty core yields no part and "1..2" yields three parts, one of them empty. Both fail: the
  // first at the count check, the second in parse_number.
  for (auto part : std::views::split(core, '.')) numbers.emplace_back(part.begin(), part.end());
  if (numbers.size() != 3) {
    return std::unexpected("expected major.minor.patch in `" + std::string(text) + "`");
  }
  const char* names[] = {"major version", "minor version", "patch version"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto number = parse_number(numbers[i], names[i]);
    if (!number) return std::unexpected(number.error());
    *fields[i] = *number;
  }
  if (has_pre) {
    auto ids = identifiers(pre, "pre-release");
    if (!ids) return std::unexpected(ids.error());
    for (auto id : *ids) {
      // Digit-only identifiers become numbers, so "01" fails the leading-zero rule while "0a"
      // stays an alphanumeric string.
      if (all_digits(id)) {
        auto number = parse_number(id, "numeric pre-release identifier");
        if (!number) return std::unexpected(number.error());
        version.pre_release.emplace_back(*number);
      } else {
        version.pre_release.emplace_back(std::string(id));
      }
    }
  }
  if (has_build) {
    auto ids = identifiers(build, "build metadata");
    if (!ids) return std::unexpected(ids.error());
    // Build identifiers keep their text as written, leading zeros included.
    for (auto id : *ids) version.build.emplace_back(id);
  }
  return version;
}

std::string Version::to_string() const {
  std::string out =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) {
    // Each list is opened by its own separator and joined by '.', so {1,2,3,["rc",1],["b7"]}
    // prints "1.2.3-rc.1+b7".
    out += i == 0 ? '-' : '.';
    std::visit(
        [&](const auto& id) {
          if constexpr (std::is_same_v<std::decay_t<decltype(id)>, std::string>) {
            out += id;
          } else {
            out += std::to_string(id);
          }
        },
        pre_release[i]);
  }
  for (std::size_t i = 0; i < build.size(); ++i) out += (i == 0 ? '+' : '.') + build[i];
  return out;
}

int compare(const Version& a, const Version& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      c != 0) {
    return c < 0 ? -1 : 1;
  }
  // A version without pre-release identifiers ranks above one with them.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
  }
  const auto n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    // Variant index 0 is the integer alternative, so a numeric identifier ranks below any
    // alphanumeric one.
    if (x.index() != y.index()) return x.index() == 0 ? -1 : 1;  // numeric < alphanumeric
    // Within the same alternative, integers compare by value (2 < 11) and strings by character
    // code ("RC" < "alpha").
    if (x != y) return x < y ? -1 : 1;
  }
  // When the shared prefix is equal, the longer list ranks higher: 1.0.0-alpha < 1.0.0-alpha.1.
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace semver
