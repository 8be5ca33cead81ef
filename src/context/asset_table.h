// The application's embedded content: the fallback page, stored brotli-compressed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/app/assets.h"

namespace context {

struct StoredAsset {
  std::string_view key;
  std::span<const std::uint8_t> bytes;  // brotli stream, constant program data
};

struct AssetTable {
  std::vector<StoredAsset> pages;
  std::vector<std::string> global_hashes;
  std::map<std::string, std::vector<std::string>> page_hashes;
};

// The table built into the program: one page, "/index.html".
AssetTable embedded_asset_table();

// Serves an AssetTable; decompresses on every lookup and caches nothing.
class AssetTableProvider final : public toolkit::AssetProvider {
 public:
  explicit AssetTableProvider(AssetTable table) : table_(std::move(table)) {}

  void prepare() override {}
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries() const override;
  std::vector<std::string> policy_hashes(std::string_view key) const override;

 private:
  AssetTable table_;
};

// Decodes a complete brotli stream; nothing when the data are not one.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored);

}  // namespace context
