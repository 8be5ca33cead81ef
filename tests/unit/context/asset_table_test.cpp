/*
 * Tests the asset table provider over the embedded table: a lookup of "/index.html" decompresses
 * the stored bytes into exactly the fallback page, keys must match exactly, entries expose the
 * compressed bytes with no policy hashes, and damaged stored data yields no page. expected_page()
 * builds the reference page around the configured start URL, and every test compares against it
 * byte for byte.
 */
#include "context/asset_table.h"

#include <gtest/gtest.h>

#include <string>

#include "settings.h"

namespace {

// The page redirects at once to settings::start_url through a meta refresh. Every line ends in
// CRLF and some text is given as escaped bytes, so the byte-for-byte comparison also checks line
// endings and encoding.
std::string expected_page() {
  return "<!doctype html>\r\n"
         "<html lang=\"tr\">\r\n"
         "  <head>\r\n"
         "    <meta charset=\"utf-8\" />\r\n"
         "    <meta http-equiv=\"refresh\" content=\"0; url=" +
         std::string(settings::start_url) +
         "\" />\r\n"
         "    <title>Vostane</title>\r\n"
         "  </head>\r\n"
         "  <body>\r\n"
         "    <p>Y\xC3\xB6nlendiriliyor\xE2\x80\xA6</p>\r\n"
         "  </body>\r\n"
         "</html>\r\n";
}

TEST(AssetTable, LookupOfTheFallbackPageYieldsThePageByteForByte) {
  context::AssetTableProvider assets(context::embedded_asset_table());
  auto page = assets.lookup("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(std::string(page->begin(), page->end()), expected_page());
  // Nothing is cached: a second lookup decompresses anew to the same bytes.
  EXPECT_EQ(assets.lookup("/index.html"), page);
}

TEST(AssetTable, KeysMatchExactlyOrYieldNothing) {
  context::AssetTableProvider assets(context::embedded_asset_table());
  // Covers a missing leading slash, the root, the empty key, changes of case, a trailing space, a
  // doubled slash, a shorter extension and a trailing slash. Each is refused, so the provider does
  // no normalising of keys.
  for (const char* key : {"index.html", "/", "", "/INDEX.HTML", "/Index.html", "/index.html ",
                          "//index.html", "/index.htm", "/index.html/"}) {
    EXPECT_FALSE(assets.lookup(key).has_value()) << key;
  }
}

TEST(AssetTable, EntriesHoldTheCompressedBytesAndNoHashes) {
  context::AssetTableProvider assets(context::embedded_asset_table());
  auto entries = assets.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "/index.html");
  const auto page = expected_page();
  // The stored bytes must differ from the page, which shows the entry holds compressed data and
  // not the plain page.
  EXPECT_NE(std::string(entries[0].second.begin(), entries[0].second.end()), page);
  EXPECT_EQ(context::brotli_decompress(entries[0].second),
            std::vector<std::uint8_t>(page.begin(), page.end()));
  EXPECT_TRUE(assets.policy_hashes("/index.html").empty());
  EXPECT_TRUE(assets.policy_hashes("/other.html").empty());
}

TEST(AssetTable, CorruptOrTruncatedDataYieldNothing) {
  // Copies the stored bytes of the first embedded page so that damaged variants can be built from
  // them.
  const auto stored = context::embedded_asset_table().pages.at(0).bytes;
  // Drops the last three bytes, leaving a stream that ends early.
  std::vector<std::uint8_t> truncated(stored.begin(), stored.end() - 3);
  std::vector<std::uint8_t> garbage(64, 0xA5);
  std::vector<std::uint8_t> trailing(stored.begin(), stored.end());
  // A complete stream followed by one extra zero byte. The test expects this to fail too, so the
  // data must end exactly where the compressed stream ends.
  trailing.push_back(0);
  // Each variant goes into a fresh one-page table under the real key, so any failed lookup is
  // caused by the bytes alone.
  for (const auto& bytes : {truncated, garbage, trailing}) {
    context::AssetTable table;
    table.pages.push_back({"/index.html", bytes});
    context::AssetTableProvider assets(std::move(table));
    EXPECT_FALSE(assets.lookup("/index.html").has_value());
  }
}

}  // namespace
