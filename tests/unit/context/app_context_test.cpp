/*
 * Builds the application context from the embedded asset table and checks what it carries: no
 * application icon and no page scripts, a default window icon that shares the built-in pixel
 * buffer, an asset provider that serves "/index.html", and an access authority whose capability
 * checks app commands, denies none and holds global scopes for "fs" and "opener" only. A second
 * test checks the built-in window icon on its own: its size, its buffer length and where its
 * pixels are opaque or transparent.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "context/build_app_context.h"
#include "context/window_icon.h"

namespace {

TEST(AppContext, MembersAsBuilt) {
  auto ctx = context::build_app_context(context::embedded_asset_table());
  EXPECT_FALSE(ctx.application_icon.has_value());
  EXPECT_FALSE(ctx.page_scripts.has_value());
  ASSERT_TRUE(ctx.default_window_icon.has_value());
  // The icon refers to the built-in pixels; it is not a copy.
  EXPECT_EQ(ctx.default_window_icon->rgba.data(), context::default_window_icon().rgba.data());
  ASSERT_NE(ctx.assets, nullptr);
  EXPECT_TRUE(ctx.assets->lookup("/index.html").has_value());

  const auto& capability = ctx.access_authority.capability();
  EXPECT_TRUE(capability.check_app_commands);
  EXPECT_TRUE(capability.denied_commands.empty());
}

TEST(AppContext, GlobalScopesOfFileSystemAndOpener) {
  auto ctx = context::build_app_context(context::embedded_asset_table());
  const auto& scopes = ctx.access_authority.capability().global_scopes;
  // The scopes are read in iteration order, so after the size check the test expects the key "fs"
  // to come before "opener".
  ASSERT_EQ(scopes.size(), 2u);
  EXPECT_EQ(scopes.begin()->first, "fs");
  EXPECT_EQ(std::next(scopes.begin())->first, "opener");
  // Checks that the scope denies nothing and turns each allow entry into its JSON dump, so the
  // comparisons below also pin key spelling and quoting.
  auto texts = [](const toolkit::acl::GlobalScope& scope) {
    EXPECT_TRUE(scope.deny.empty());
    std::vector<std::string> out;
    for (const auto& entry : scope.allow) out.push_back(entry.dump());
    return out;
  };
  EXPECT_EQ(texts(scopes.at("fs")),
            (std::vector<std::string>{R"({"path":"$HOME/**"})", R"({"path":"$DOWNLOAD/**"})",
                                      R"({"path":"$DOCUMENT/**"})", R"({"path":"$DESKTOP/**"})"}));
  EXPECT_EQ(texts(scopes.at("opener")),
            (std::vector<std::string>{R"({"url":"mailto:*"})", R"({"url":"tel:*"})",
                                      R"({"url":"http://*"})", R"({"url":"https://*"})"}));
}

TEST(WindowIcon, IsA32By32RgbaSquareWithCurvedCorners) {
  const auto icon = context::default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 x 32 pixels x 4 bytes (RGBA) = 4096 bytes.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Alpha is the fourth byte of a pixel: pixel (1, 0) has its alpha at byte (0 * 32 + 1) * 4 + 3 =
  // 7.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  int opaque = 0, transparent = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      opaque += alpha(x, y) == 255;
      transparent += alpha(x, y) == 0;
    }
  }
  // 952 opaque plus 20 transparent is 972 of 1024 pixels, so 52 pixels have alpha strictly between
  // 0 and 255.
  EXPECT_EQ(opaque, 952);
  EXPECT_EQ(transparent, 20);
  // The four corners are transparent while the midpoints of the four edges are opaque, which is
  // what gives the square its curved corners.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0);
  for (auto [x, y] : {std::pair{16, 0}, {0, 16}, {31, 16}, {16, 31}}) EXPECT_EQ(alpha(x, y), 255);
}

}  // namespace
