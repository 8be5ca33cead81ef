// Semantic Versioning 2.0.0: strict parsing of version texts such as "1.0.5" or "2.1.0-rc.1+b7".
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace semver {

// A pre-release identifier: numeric (no leading zeros) or alphanumeric.
using PreRelease = std::variant<std::uint64_t, std::string>;

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<PreRelease> pre_release;
  std::vector<std::string> build;  // build metadata: ignored for precedence

  bool operator==(const Version&) const = default;
  std::string to_string() const;
};

// Parses the whole text; the error names what is wrong. Rejects leading zeros in numbers,
// empty identifiers, characters outside [0-9A-Za-z-], and numbers that overflow 64 bits.
[[nodiscard]] std::expected<Version, std::string> parse(std::string_view text);

// Precedence: negative, zero or positive like strcmp (build metadata ignored).
int compare(const Version& a, const Version& b);

}  // namespace semver
