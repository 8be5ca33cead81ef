/*
 * Keeps the embedded pages as brotli streams and serves them through the asset provider interface,
 * decoding a page each time it is looked up.
 */
#include "context/asset_table.h"

#include <brotli/decode.h>

#include "context/fallback_page_br.h"

namespace context {

AssetTable embedded_asset_table() {
  return AssetTable{.pages = {StoredAsset{"/index.html", generated::fallback_page_br}},
                    .global_hashes = {},
                    .page_hashes = {}};
}

// Gives all of `stored` to one decoder at once and drains its output through a 16 KiB buffer,
// appending each call's output to `out`. The decoder advances `next_in` and `available_in` itself
// from call to call.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stored.size());
  const std::uint8_t* next_in = stored.data();
  size_t available_in = stored.size();
  std::uint8_t chunk[16384];
  for (;;) {
    std::uint8_t* next_out = chunk;
    size_t available_out = sizeof chunk;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk, next_out);
    // Bytes after the end of the stream mean the entry is not one brotli stream.
    if (result == BROTLI_DECODER_RESULT_SUCCESS)
      return available_in == 0 ? std::optional(out) : std::nullopt;
    // A full buffer: its bytes are already appended, so the decoder is called again with an empty
    // one.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // An error, or a stream that ends before the data do.
    return std::nullopt;
  }
}

// The first page with an equal key wins. A key whose bytes do not decode gives nothing, the same
// as an absent key.
std::optional<std::vector<std::uint8_t>> AssetTableProvider::lookup(std::string_view key) const {
  for (const auto& page : table_.pages) {
    if (page.key == key) return brotli_decompress(page.bytes);
  }
  return std::nullopt;
}

// Unlike `lookup`, this hands out copies of the stored brotli bytes, not decoded ones.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> AssetTableProvider::entries() const {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> result;
  for (const auto& page : table_.pages) {
    result.emplace_back(std::string(page.key),
                        std::vector<std::uint8_t>(page.bytes.begin(), page.bytes.end()));
  }
  return result;
}

// Page hashes come first, then the global ones. An unknown key gives only the global list, and
// duplicates are kept.
std::vector<std::string> AssetTableProvider::policy_hashes(std::string_view key) const {
  std::vector<std::string> result;
  if (auto it = table_.page_hashes.find(std::string(key)); it != table_.page_hashes.end()) {
    result = it->second;
  }
  result.insert(result.end(), table_.global_hashes.begin(), table_.global_hashes.end());
  return result;
}

}  // namespace context
