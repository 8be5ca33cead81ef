// Embedded content that the framework serves to its web views.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toolkit {

// An asset provider. All operations only read; they may run on several threads at once.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // The framework's set-up call.
  virtual void prepare() = 0;
  // The content stored under exactly `key`, decoded; nothing for an unknown key or bad data.
  virtual std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const = 0;
  // Every stored key with its stored (still encoded) bytes.
  virtual std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries() const = 0;
  // Content-security-policy hashes for the page `key` and for every page.
  virtual std::vector<std::string> policy_hashes(std::string_view key) const = 0;
};

}  // namespace toolkit
