// A JSON Schema (draft-07) validator for the keywords the service's published event schema
// uses: type, properties, additionalProperties, required, items, minItems, maxItems, anyOf,
// $ref (to "#/definitions/..."), enum, minimum and format (int64, uint64, double, uuid); items
// as one schema for every element or as one per position.
// Annotations ($schema, title, description, default, definitions) are skipped. A schema that
// uses any other keyword is refused when loaded, so that nothing is passed unchecked.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace crashreport_test {

class JsonSchema {
 public:
  [[nodiscard]] static std::expected<JsonSchema, std::string> from_json(nlohmann::json schema);
  [[nodiscard]] static std::expected<JsonSchema, std::string> from_file(const std::string& path);

  // Empty when `instance` is valid; otherwise one line per violation ("/path: reason").
  std::vector<std::string> violations(const nlohmann::json& instance) const;

 private:
  explicit JsonSchema(nlohmann::json schema) : root_(std::move(schema)) {}
  nlohmann::json root_;
};

// The event schema vendored with the tests (data/sentry-event-schema), loaded once.
const JsonSchema& event_schema();

}  // namespace crashreport_test
