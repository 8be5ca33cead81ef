/*
 * Tests what the configuration and package-details builders produce. It checks the product fields,
 * the development url and the bundle icons; the single main window entry, compared key by key with
 * a default entry through their JSON forms; plugin settings that hold only the updater; and
 * package details whose version agrees with the configuration's version text.
 */
#include "context/configuration.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings.h"
#include "toolkit/app/config_json.h"

namespace {

TEST(Configuration, ProductVersionIdentifierAndSettings) {
  const auto config = context::build_configuration();
  EXPECT_EQ(config.product_name, "Vostane");
  EXPECT_EQ(config.version, "1.0.5");
  // The domain's labels reversed, then ".desktop".
  EXPECT_EQ(config.identifier, "example.vostane.desktop");
  ASSERT_TRUE(config.dev_url.has_value());
  // The development url is stored parsed, so its scheme, host, port and path can be checked
  // separately.
  EXPECT_EQ(config.dev_url->scheme(), "http");
  EXPECT_EQ(config.dev_url->hostname(), "localhost");
  EXPECT_EQ(config.dev_url->port_number(), 3000);
  EXPECT_EQ(config.dev_url->pathname(), "/giris");
  EXPECT_EQ(config.frontend_dist, "../desktop-stub");
  EXPECT_FALSE(config.freeze_prototype);
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
}

TEST(Configuration, TheMainEntryDiffersFromADefaultEntryInExactlySevenKeys) {
  const auto config = context::build_configuration();
  ASSERT_EQ(config.window_entries.size(), 1u);
  const auto& main = config.window_entries[0];
  toolkit::WindowEntry defaults;
  // The default entry is given the same label, so the label never appears among the differing
  // keys.
  defaults.label = "main";
  const auto a = toolkit::to_json(main);
  const auto b = toolkit::to_json(defaults);
  ASSERT_EQ(a.size(), b.size());
  std::set<std::string> differing;
  // Walks b's items in step with a's. The key check shows that both serialise their keys in the
  // same declared order, so comparing values pair by pair is valid.
  auto bi = b.items().begin();
  for (const auto& [key, value] : a.items()) {
    EXPECT_EQ(key, bi.key()) << "keys keep the declared order";
    if (value != bi.value()) differing.insert(key);
    ++bi;
  }
  // Only these seven of the 61 keys differ; every other window setting keeps its default value.
  EXPECT_EQ(differing, (std::set<std::string>{"create", "url", "width", "height", "minWidth",
                                              "minHeight", "title"}));
  EXPECT_EQ(a.size(), 61u);
  ASSERT_NE(main.url.address(), nullptr);
  EXPECT_EQ(main.url.address()->href(), settings::start_url);
  // A default entry points at the local "index.html", which is not external, while the main entry
  // holds a parsed address equal to the start url.
  EXPECT_EQ(toolkit::WindowEntry{}.url.text(), "index.html");
  EXPECT_FALSE(toolkit::WindowEntry{}.url.is_external());
  // The main window may shrink below its initial size and has no maximum size set.
  EXPECT_LT(*main.min_width, main.width);
  EXPECT_LT(*main.min_height, main.height);
  EXPECT_FALSE(main.max_width || main.max_height);
}

TEST(Configuration, PluginSettingsHoldOnlyTheUpdaterInItsOrder) {
  const auto config = context::build_configuration();
  ASSERT_EQ(config.plugins.size(), 1u);
  const auto& updater = config.plugins.at("updater");
  // Serialised text keeps the member order endpoints, pubkey, windows.
  EXPECT_EQ(updater.dump(), "{\"endpoints\":[\"" + std::string(settings::update_endpoint) +
                                "\"],\"pubkey\":\"" + std::string(settings::update_pubkey) +
                                "\",\"windows\":{\"installMode\":\"passive\"}}");
  // The public key text is expected to be exactly 152 characters long.
  EXPECT_EQ(settings::update_pubkey.size(), 152u);
  EXPECT_TRUE(settings::update_endpoint.ends_with(
      "/storage/v1/object/public/vozideve-redezuzozirodo/latest.json"));
  // Only the updater has a settings section; the other plugins the application uses have none.
  for (const char* other : {"notification", "opener", "dialog", "fs", "process"}) {
    EXPECT_FALSE(config.plugins.contains(other)) << other;
  }
}

TEST(PackageDetails, VersionAgreesWithTheConfiguration) {
  const auto package = context::build_package_details();
  EXPECT_EQ(package.name, "Vostane");
  EXPECT_EQ(package.authors, "Kelmiran");
  EXPECT_EQ(package.description, "Vostane masa\xC3\xBCst\xC3\xBC uygulamas\xC4\xB1");
  EXPECT_EQ(package.package_name, "vostane-desktop");
  // The version must be 1.0.5 with an empty fourth and fifth part, and its text form must equal
  // the configuration's version string.
  EXPECT_EQ(package.version, (semver::Version{1, 0, 5, {}, {}}));
  EXPECT_EQ(package.version.to_string(), context::build_configuration().version);
}

}  // namespace
