/*
 * Builds the application's configuration and package details from literals and the compiled-in
 * settings. An address or version that does not parse panics, so no partial value is ever
 * returned.
 */
#include "context/configuration.h"

#include <string>

#include "settings.h"
#include "toolkit/app/panic.h"

namespace context {
namespace {

url::Url parse_or_panic(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed)
    toolkit::panic("invalid address `" + std::string(text) +
                   "`: " + std::string(parsed.error().reason()));
  return std::move(*parsed);
}

toolkit::WindowEntry main_window_entry() {
  toolkit::WindowEntry main;
  main.label = "main";
  main.create = false;
  // The window loads an external address, so `settings::start_url` must parse or startup panics.
  main.url = toolkit::WindowUrl::external(parse_or_panic(settings::start_url));
  main.title = "Vostane";
  main.width = 1280;
  main.height = 800;
  // The minimum size stays below the initial 1280 by 800, so the window can shrink by up to 256 by
  // 160.
  main.min_width = 1024;
  main.min_height = 640;
  return main;
}

// The updater's settings, members in this order: endpoints, pubkey, windows.
nlohmann::ordered_json updater_settings() {
  // An ordered_json object keeps members in insertion order, whereas plain json sorts its keys, so
  // the three assignments below fix the serialised order.
  nlohmann::ordered_json updater = nlohmann::ordered_json::object();
  updater["endpoints"] = nlohmann::ordered_json::array({std::string(settings::update_endpoint)});
  updater["pubkey"] = std::string(settings::update_pubkey);
  // A braced list holding one two-element pair with a string key becomes an object:
  // {"installMode": "passive"}.
  updater["windows"] = {{"installMode", "passive"}};
  return updater;
}

// Installers: a per-user Windows installer in Turkish and English.
toolkit::BundleSettings bundle_settings() {
  return {.active = true,
          .targets = {"nsis"},
          .publisher = "Kelmiran",
          .category = "Business",
          .short_description = "Vostane masaüstü uygulaması",
          .copyright = "Kelmiran",
          .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"},
          .windows_install_mode = "currentUser",
          .windows_installer_languages = {"Turkish", "English"}};
}

}  // namespace

toolkit::AppConfiguration build_configuration() {
  toolkit::AppConfiguration config;
  config.product_name = "Vostane";
  // The same version text is parsed again in build_package_details. Nothing ties the two together,
  // so a change has to be made in both places.
  config.version = "1.0.5";
  config.identifier = std::string(settings::identifier);
  config.window_entries.push_back(main_window_entry());
  config.dev_url = parse_or_panic("http://localhost:3000/giris");
  config.frontend_dist = "../desktop-stub";
  config.bundle = bundle_settings();
  config.plugins.insert_or_assign("updater", updater_settings());
  return config;
}

toolkit::PackageDetails build_package_details() {
  auto version = semver::parse("1.0.5");
  // `version.error()` is a string here, and a failure panics before any details are returned.
  if (!version) toolkit::panic("invalid package version: " + version.error());
  return {.name = "Vostane",
          .version = std::move(*version),
          .authors = "Kelmiran",
          .description = "Vostane masaüstü uygulaması",
          .package_name = "vostane-desktop"};
}

}  // namespace context
