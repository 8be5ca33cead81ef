#include "context/configuration.h"

#include <string>

#include "settings.h"

namespace context {

toolkit::AppConfiguration build_configuration() {
  toolkit::AppConfiguration config;
  config.product_name = "Vostane";
  config.version = "1.0.5";
  config.identifier = std::string(settings::identifier);

  toolkit::WindowEntry main;
  main.label = "main";
  main.create = false;
  main.url = {toolkit::WindowUrl::Kind::kExternal, std::string(settings::start_url)};
  main.width = 1280;
  main.height = 800;
  main.min_width = 1024;
  main.min_height = 640;
  main.title = "Vostane";
  config.window_entries.push_back(std::move(main));
  return config;
}

toolkit::PackageDetails build_package_details() {
  return {.name = "Vostane",
          .version = "1.0.5",
          .authors = "Kelmiran",
          .description = "Vostane masaüstü uygulaması",
          .package_name = "vostane-desktop"};
}

}  // namespace context
