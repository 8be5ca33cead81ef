// JSON forms of the configuration records, keys as the configuration format names them.
#pragma once

#include <nlohmann/json.hpp>

#include "toolkit/app/config.h"

namespace toolkit {

// Each to_json builds a whole record as an ordered_json object, with keys named and ordered as in
// the configuration format.
nlohmann::ordered_json to_json(const WindowEntry& entry);
nlohmann::ordered_json to_json(const BundleSettings& bundle);
nlohmann::ordered_json to_json(const AppConfiguration& config);
nlohmann::ordered_json to_json(const PackageDetails& package);

// JSON values of the configuration's value types.
nlohmann::ordered_json to_json_value(const std::string& text);
// The double and bool overloads return the value unchanged, so optional numbers and flags can pass
// through the same overload set.
nlohmann::ordered_json to_json_value(double number);
nlohmann::ordered_json to_json_value(bool flag);
nlohmann::ordered_json to_json_value(const Margin& margin);
nlohmann::ordered_json to_json_value(const PreventOverflow& value);
nlohmann::ordered_json to_json_value(Theme theme);
nlohmann::ordered_json to_json_value(TitleBarStyle style);
nlohmann::ordered_json to_json_value(BackgroundThrottling mode);
nlohmann::ordered_json to_json_value(ScrollBarStyle style);
nlohmann::ordered_json to_json_value(const Position& position);
nlohmann::ordered_json to_json_value(const Color& color);
nlohmann::ordered_json to_json_value(const WindowEffects& effects);
nlohmann::ordered_json to_json_value(const std::array<std::uint8_t, 16>& bytes);
// A URL becomes a one-key object, "external" or "app", holding its text.
nlohmann::ordered_json to_json_value(const WindowUrl& url);

}  // namespace toolkit
