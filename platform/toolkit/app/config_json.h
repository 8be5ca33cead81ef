// JSON forms of the configuration records, keys as the configuration format names them.
#pragma once

#include <nlohmann/json.hpp>

#include "toolkit/app/config.h"

namespace toolkit {

nlohmann::ordered_json to_json(const WindowEntry& entry);
nlohmann::ordered_json to_json(const AppConfiguration& config);
nlohmann::ordered_json to_json(const PackageDetails& package);

}  // namespace toolkit
