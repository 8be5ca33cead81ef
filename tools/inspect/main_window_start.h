// The main window's start page, as setup_main_window derives it.
#pragma once

#include <optional>
#include <string>

#include "settings.h"
#include "url/url.h"

namespace inspect {

// The host of https://PRODUCT_DOMAIN/giris, or nothing when it has none.
inline std::optional<std::string> start_host() {
  auto start = url::parse("https://" + std::string(settings::product_domain) + "/giris");
  if (!start || !start->has_host()) return std::nullopt;
  return std::string(start->hostname());
}

}  // namespace inspect
