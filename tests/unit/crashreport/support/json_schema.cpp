/*
 * Validates JSON values against a draft-07 schema in two phases. unsupported() walks the schema
 * once at load time and refuses any keyword, type name, format or reference it cannot honour.
 * Validator then walks schema and value together, appending one "path: reason" line per violation.
 * JsonSchema keeps the checked root so that $ref pointers resolve against it, and event_schema
 * loads the bundled event schema once. Since loading has already refused bad schemas, the checker
 * reads type, format and $ref without testing their JSON kinds again.
 */
#include "support/json_schema.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>

namespace crashreport_test {
namespace {

using nlohmann::json;

// Keys found in neither set make the schema unsupported. Annotations are allowed and otherwise
// ignored.
const std::set<std::string> kAnnotations = {"$schema", "title", "description", "default",
                                            "definitions"};
const std::set<std::string> kKeywords = {"type",     "properties", "additionalProperties",
                                         "required", "items",      "minItems",
                                         "maxItems", "anyOf",      "$ref",
                                         "enum",     "minimum",    "format"};
const std::set<std::string> kFormats = {"int64", "uint64", "double", "uuid"};
const std::set<std::string> kTypes = {"null",   "boolean", "object", "array",
                                      "string", "number",  "integer"};

// Why the schema cannot be checked by this validator, if it cannot.
std::optional<std::string> unsupported(const json& schema, const std::string& where) {
  // true accepts any value and false accepts none, so there is nothing more to check.
  if (schema.is_boolean()) return std::nullopt;
  if (!schema.is_object()) return where + ": a schema is an object or a boolean";
  for (const auto& [key, value] : schema.items()) {
    if (!kAnnotations.contains(key) && !kKeywords.contains(key)) {
      return where + ": unsupported keyword \"" + key + "\"";
    }
  }
  // Walks an object of named subschemas. The name is added to the location, for example
  // "#/properties/user".
  auto each_member = [&](const char* key) -> std::optional<std::string> {
    if (!schema.contains(key)) return std::nullopt;
    if (!schema[key].is_object()) return where + "/" + key + ": not an object";
    for (const auto& [name, sub] : schema[key].items()) {
      if (auto why = unsupported(sub, where + "/" + key + "/" + name)) return why;
    }
    return std::nullopt;
  };
  if (auto why = each_member("properties")) return why;
  if (auto why = each_member("definitions")) return why;
  if (schema.contains("additionalProperties")) {
    if (auto why = unsupported(schema["additionalProperties"], where + "/additionalProperties")) {
      return why;
    }
  }
  if (schema.contains("items")) {
    const json& items = schema["items"];
    if (items.is_array()) {  // one schema per position
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (auto why = unsupported(items[i], where + "/items/" + std::to_string(i))) return why;
      }
    } else if (auto why = unsupported(items, where + "/items")) {
      return why;
    }
  }
  if (schema.contains("anyOf")) {
    // An empty anyOf is refused along with a non-list, since no value could match it.
    if (!schema["anyOf"].is_array() || schema["anyOf"].empty()) return where + "/anyOf: not a list";
    for (std::size_t i = 0; i < schema["anyOf"].size(); ++i) {
      if (auto why = unsupported(schema["anyOf"][i], where + "/anyOf/" + std::to_string(i))) {
        return why;
      }
    }
  }
  if (schema.contains("type")) {
    const json& type = schema["type"];
    // type may be a single name or a list. A single name is wrapped so that both forms take the
    // same path.
    const json list = type.is_array() ? type : json::array({type});
    for (const auto& name : list) {
      if (!name.is_string() || !kTypes.contains(name.get<std::string>())) {
        return where + "/type: unknown type " + name.dump();
      }
    }
  }
  if (schema.contains("format") &&
      (!schema["format"].is_string() || !kFormats.contains(schema["format"].get<std::string>()))) {
    return where + "/format: unsupported format " + schema["format"].dump();
  }
  // Only "#/..." references are accepted, because check turns them into JSON pointers into the
  // root.
  if (schema.contains("$ref") &&
      (!schema["$ref"].is_string() || !schema["$ref"].get<std::string>().starts_with("#/"))) {
    return where + "/$ref: only references inside the schema are supported";
  }
  return std::nullopt;
}

// Maps a draft-07 type name to nlohmann's kinds. Unknown names never match, though loading already
// refuses them.
bool has_type(const json& value, const std::string& type) {
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.is_boolean();
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "number") return value.is_number();
  // A float with no fractional part counts as an integer, so 3.0 passes and 3.5 fails. Infinities
  // and NaN fail.
  if (type == "integer") {
    if (value.is_number_integer()) return true;
    if (!value.is_number_float()) return false;
    const double number = value.get<double>();
    return std::isfinite(number) && std::floor(number) == number;
  }
  return false;
}

// Accepts 32 hex digits, or the dashed 8-4-4-4-12 form of 36 characters, in either letter case.
bool is_uuid(const std::string& text) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (text.size() == 32) return std::all_of(text.begin(), text.end(), hex);
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Positions 8, 13, 18 and 23 are where the 8-4-4-4-12 groups meet.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !hex(text[i])) return false;
  }
  return true;
}

// Holds a reference to the root only to resolve $ref, so it must not outlive the JsonSchema;
// violations() uses it as a temporary.
class Validator {
 public:
  explicit Validator(const json& root) : root_(root) {}

  void check(const json& schema, const json& value, const std::string& path,
             std::vector<std::string>& out, int depth = 0) const {
    // Each $ref, member, element and anyOf branch adds one level. The cap stops self-referring
    // definitions from recursing without end.
    if (depth > 200) {
      out.push_back(path + ": nested too deeply");
      return;
    }
    if (schema.is_boolean()) {
      if (!schema.get<bool>()) out.push_back(path + ": no value is allowed here");
      return;
    }
    if (schema.contains("$ref")) {
      // substr(1) drops the '#', so "#/definitions/x" becomes the pointer "/definitions/x".
      const auto pointer = json::json_pointer(schema["$ref"].get<std::string>().substr(1));
      if (!root_.contains(pointer)) {
        out.push_back(path + ": unresolved reference " + schema["$ref"].get<std::string>());
        return;
      }
      // After the referenced schema is checked, the other keywords in this same object are checked
      // as well.
      check(root_.at(pointer), value, path, out, depth + 1);
    }
    if (schema.contains("type")) {
      const json& type = schema["type"];
      const json list = type.is_array() ? type : json::array({type});
      const bool matches = std::any_of(list.begin(), list.end(), [&](const json& name) {
        return has_type(value, name.get<std::string>());
      });
      // Returns early on a wrong type so that later keywords do not pile further errors onto a
      // value of the wrong kind.
      if (!matches) {
        out.push_back(path + ": is " + value.type_name() + ", expected " + type.dump());
        return;
      }
    }
    if (schema.contains("enum")) {
      const json& allowed = schema["enum"];
      if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
        out.push_back(path + ": " + value.dump() + " is not one of " + allowed.dump());
      }
    }
    // The minimum is inclusive: a value equal to it passes. The comparison is done in double.
    if (schema.contains("minimum") && value.is_number() &&
        value.get<double>() < schema["minimum"].get<double>()) {
      out.push_back(path + ": below the minimum " + schema["minimum"].dump());
    }
    if (schema.contains("format"))
      check_format(schema["format"].get<std::string>(), value, path, out);
    // Object and array keywords apply only to values of that kind; for others they are skipped.
    if (value.is_object()) check_object(schema, value, path, out, depth);
    if (value.is_array()) {
      if (schema.contains("minItems") && value.size() < schema["minItems"].get<std::size_t>()) {
        out.push_back(path + ": fewer than " + schema["minItems"].dump() + " items");
      }
      if (schema.contains("maxItems") && value.size() > schema["maxItems"].get<std::size_t>()) {
        out.push_back(path + ": more than " + schema["maxItems"].dump() + " items");
      }
      if (schema.contains("items")) {
        const json& items = schema["items"];
        for (std::size_t i = 0; i < value.size(); ++i) {
          // With positional items, elements past the end of the list are not checked.
          if (items.is_array() && i >= items.size()) break;  // no additionalItems: any
          check(items.is_array() ? items[i] : items, value[i], path + "/" + std::to_string(i), out,
                depth + 1);
        }
      }
    }
    if (schema.contains("anyOf")) {
      std::vector<std::string> closest;
      for (const auto& branch : schema["anyOf"]) {
        std::vector<std::string> errors;
        check(branch, value, path, errors, depth + 1);
        // The first branch with no errors accepts the value, and nothing is reported.
        if (errors.empty()) return;
        // Keeps the branch with the fewest errors, and the earlier one on a tie. For branches
        // giving 3, 1 and 1 errors, the second is reported, indented under one summary line.
        if (closest.empty() || errors.size() < closest.size()) closest = std::move(errors);
      }
      out.push_back(path + ": matches none of the alternatives; the closest says:");
      for (auto& line : closest) out.push_back("  " + line);
    }
  }

 private:
  void check_object(const json& schema, const json& value, const std::string& path,
                    std::vector<std::string>& out, int depth) const {
    // Each missing required name is reported on its own.
    if (schema.contains("required")) {
      for (const auto& name : schema["required"]) {
        if (!value.contains(name.get<std::string>())) {
          out.push_back(path + ": lacks the required member " + name.dump());
        }
      }
    }
    const json* properties = schema.contains("properties") ? &schema["properties"] : nullptr;
    // A member named in properties is checked against that schema. Any other member goes to
    // additionalProperties, where false rejects it; with no additionalProperties, it is allowed
    // unchecked.
    for (const auto& [name, member] : value.items()) {
      const std::string at = path + "/" + name;
      if (properties != nullptr && properties->contains(name)) {
        check((*properties)[name], member, at, out, depth + 1);
      } else if (schema.contains("additionalProperties")) {
        const json& additional = schema["additionalProperties"];
        if (additional.is_boolean() && !additional.get<bool>()) {
          out.push_back(at + ": no such member is allowed");
        } else {
          check(additional, member, at, out, depth + 1);
        }
      }
    }
  }

  // Each format adds a check only for values of its own kind; everything else is left to type. For
  // int64, only unsigned values above the signed maximum fail, for example 9223372036854775808.
  // For uint64, only negative integers fail.
  static void check_format(const std::string& format, const json& value, const std::string& path,
                           std::vector<std::string>& out) {
    if (format == "int64" && value.is_number_unsigned() &&
        value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      out.push_back(path + ": does not fit a signed 64-bit integer");
    } else if (format == "uint64" && value.is_number_integer() && !value.is_number_unsigned() &&
               value.get<std::int64_t>() < 0) {
      out.push_back(path + ": is negative, expected an unsigned 64-bit integer");
    } else if (format == "uuid" && value.is_string() && !is_uuid(value.get<std::string>())) {
      out.push_back(path + ": is not a UUID");
    }
  }

  const json& root_;
};

}  // namespace

// "#" as the root location makes refusals read like "#/properties/x: unsupported keyword ...".
std::expected<JsonSchema, std::string> JsonSchema::from_json(json schema) {
  if (auto why = unsupported(schema, "#")) return std::unexpected(*why);
  return JsonSchema(std::move(schema));
}

std::expected<JsonSchema, std::string> JsonSchema::from_file(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::unexpected("cannot read " + path);
  // With exceptions turned off, bad JSON yields a discarded value instead of throwing.
  json schema = json::parse(file, nullptr, false);
  if (schema.is_discarded()) return std::unexpected(path + " is not JSON");
  return from_json(std::move(schema));
}

std::vector<std::string> JsonSchema::violations(const json& instance) const {
  std::vector<std::string> out;
  // Locations start empty, so a member's violation reads like "/name: reason".
  Validator(root_).check(root_, instance, "", out);
  return out;
}

const JsonSchema& event_schema() {
  // A function-local static is initialised on the first call. If that throws, the next call tries
  // again.
  static const JsonSchema schema = [] {
    auto loaded =
        JsonSchema::from_file(CRASHREPORT_TEST_DATA "/sentry-event-schema/event.schema.json");
    if (!loaded) throw std::runtime_error("the event schema: " + loaded.error());
    return std::move(*loaded);
  }();
  return schema;
}

}  // namespace crashreport_test
