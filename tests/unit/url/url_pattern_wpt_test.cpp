// Conformance with the web-platform-tests data of the URL Pattern Standard
// (urlpatterntestdata.json). Cases that need an ECMAScript feature that std::wregex lacks are
// skipped by name, with the reason.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "url/url_pattern.h"
#include "wpt_data.h"

namespace {

using Json = nlohmann::json;
using url::UrlPattern;

// Cases whose pattern needs more of the ECMAScript regular-expression language than std::wregex
// (ECMAScript grammar) offers, keyed by their pattern argument list as JSON.
const std::map<std::string, std::string>& skipped_cases() {
  // The reason strings are printed for each skipped case, so one text serves every case that needs
  // the same missing feature.
  static const std::string kSets = "character-class set operations of the 'v' flag ('--', '&&')";
  static const std::string kNamed = "named capture groups '(?<name>...)'";
  // Each key must equal, byte for byte, the compact dump() of the case's pattern array, since the
  // test looks cases up by that text; a space or a different escape makes the case run instead of
  // being skipped.
  static const std::map<std::string, std::string> cases = {
      {R"x([{"pathname":"/([[a-z]--a])"}])x", kSets},
      {R"x([{"pathname":"/([\\d&&[0-1]])"}])x", kSets},
      {R"x([{"pathname":"/:foo((?<x>a))"}])x", kNamed},
      {R"x([{"pathname":"/foo/(bar(?<x>baz))"}])x", kNamed},
  };
  return cases;
}

// Copies only the keys present in the object, so an absent component stays nullopt rather than
// empty; a non-string value makes get<std::string> throw.
url::UrlPatternInit init_from(const Json& object) {
  url::UrlPatternInit init;
  auto take = [&](const char* key, std::optional<std::string>& target) {
    if (object.contains(key)) target = object[key].get<std::string>();
  };
  take("protocol", init.protocol);
  take("username", init.username);
  take("password", init.password);
  take("hostname", init.hostname);
  take("port", init.port);
  take("pathname", init.pathname);
  take("search", init.search);
  take("hash", init.hash);
  take("baseURL", init.base_url);
  return init;
}

// Turns a wpt argument list into a UrlPattern::create call: an empty list builds from an empty
// init, a string pattern takes an optional base URL, and a dictionary pattern takes none.
std::expected<UrlPattern, url::PatternError> construct(const Json& args) {
  if (args.empty()) return UrlPattern::create(url::UrlPatternInit{});
  // With three arguments the second is the base URL; an options object there reads as the text
  // "[object Object]", which is no URL.
  if (args.size() >= 3 && !args[1].is_string()) {
    return std::unexpected(url::PatternError("invalid base URL"));
  }
  std::optional<std::string> base;
  url::UrlPatternOptions options;
  // Scans every argument after the pattern: the last string wins as the base URL and the last
  // object sets ignoreCase, which is false when the key is absent.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].is_string()) base = args[i].get<std::string>();
    if (args[i].is_object()) options.ignore_case = args[i].value("ignoreCase", false);
  }
  if (args[0].is_string()) {
    return UrlPattern::create(args[0].get<std::string>(),
                              base ? std::optional<std::string_view>(*base) : std::nullopt,
                              options);
  }
  if (base) return std::unexpected(url::PatternError("a base URL with a dictionary pattern"));
  return UrlPattern::create(init_from(args[0]), options);
}

// Puts a backslash before each pattern syntax character so base URL text matches literally; for
// example "/a(1)" becomes "/a\(1\)", while characters outside the list, such as '.', pass
// unchanged.
std::string escape_pattern(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The expected pattern string of one component, defaulted as the wpt runner does.
std::string expected_pattern(const Json& entry, const std::string& component) {
  // Precedence: an explicit expected_obj entry, then an exactly empty component, then a non-empty
  // dictionary value, then text inherited from the base URL, and finally the wildcard "*".
  const Json& args = entry["pattern"];
  if (entry.contains("expected_obj") && entry["expected_obj"].is_object() &&
      entry["expected_obj"].contains(component)) {
    return entry["expected_obj"][component];
  }
  if (entry.contains("exactly_empty_components")) {
    for (const auto& name : entry["exactly_empty_components"]) {
      if (name == component) return "";
    }
  }
  // A pattern with a base URL inherits the components before the first one it names (never the
  // user name and password), escaped as pattern text.
  std::optional<std::string> base_text;
  // Starts as naming nothing and is replaced below according to the pattern's form.
  std::function<bool(const char*)> names = [&](const char*) { return false; };
  if (!args.empty() && args[0].is_object()) {
    const Json& init = args[0];
    // An empty string counts as not given, so it falls through to inheritance or "*" rather than
    // yielding "".
    if (init.contains(component) && !init[component].get<std::string>().empty()) {
      return init[component];
    }
    if (init.contains("baseURL")) base_text = init["baseURL"].get<std::string>();
    // For a dictionary, a component counts as named when its key is present, even with an empty
    // value.
    names = [&](const char* name) { return init.contains(name); };
  } else if (!args.empty()) {
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i].is_string()) base_text = args[i].get<std::string>();
    }
    // A string pattern has no keys of its own, so the components it names are read from
    // expected_obj instead.
    names = [&](const char* name) {
      return entry.contains("expected_obj") && entry["expected_obj"].is_object() &&
             entry["expected_obj"].contains(name);
    };
  }
  if (base_text) {
    const auto base = url::parse(*base_text);
    const std::array<const char*, 6> order = {"protocol", "hostname", "port",
                                              "pathname", "search",   "hash"};
    // Example: for "pathname" with a dictionary naming "hostname", the loop meets "hostname"
    // before "pathname" and clears inherits; for "protocol" it stops at once and inherits holds.
    bool inherits = component != "username" && component != "password";
    for (const char* earlier : order) {
      if (earlier == component) break;
      inherits = inherits && !names(earlier);
    }
    // An unparsable base URL gives no inherited text, leaving the wildcard.
    if (base && inherits) {
      // The eight values follow the order of UrlPattern::kComponentNames, since the loop below
      // pairs them by index; a missing query or fragment reads as empty.
      const std::array<std::string, 8> values = {std::string(base->scheme()),
                                                 std::string(base->username()),
                                                 std::string(base->password()),
                                                 std::string(base->hostname()),
                                                 std::string(base->port()),
                                                 std::string(base->pathname()),
                                                 std::string(base->query().value_or("")),
                                                 std::string(base->fragment().value_or(""))};
      for (std::size_t i = 0; i < 8; ++i) {
        if (UrlPattern::kComponentNames[i] == component) return escape_pattern(values[i]);
      }
    }
  }
  return "*";
}

// Same scan of exactly_empty_components as in expected_pattern, used when building the expected
// match.
bool exactly_empty(const Json& entry, const std::string& component) {
  if (!entry.contains("exactly_empty_components")) return false;
  for (const auto& name : entry["exactly_empty_components"]) {
    if (name == component) return true;
  }
  return false;
}

// Renders a component result for failure messages, with a null group value shown as undefined.
std::string describe(const url::UrlPatternComponentResult& result) {
  std::string text = "{input: '" + result.input + "', groups: {";
  for (const auto& [name, value] : result.groups) {
    text += name + ": " + (value ? "'" + *value + "'" : "undefined") + ", ";
  }
  return text + "}}";
}

// Checks one case; returns false after reporting a failure.
bool check_case(const Json& entry) {
  auto pattern = construct(entry["pattern"]);
  // A case that expects a construction error passes only if construction fails; patterns and
  // inputs are not checked then.
  if (entry.contains("expected_obj") && entry["expected_obj"] == "error") {
    EXPECT_FALSE(pattern.has_value()) << "constructed, expected an error";
    return !pattern.has_value();
  }
  if (!pattern) {
    ADD_FAILURE() << "constructor failed: " << pattern.error().reason();
    return false;
  }
  bool ok = true;
  // All eight component pattern strings are compared, not only those the case lists, each against
  // its defaulted expectation.
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string name(UrlPattern::kComponentNames[i]);
    const std::string expected = expected_pattern(entry, name);
    const std::string& actual = pattern->component(UrlPattern::Index(i));
    if (actual != expected) {
      ADD_FAILURE() << name << " pattern is '" << actual << "', expected '" << expected << "'";
      ok = false;
    }
  }
  if (!entry.contains("inputs")) return ok;
  const Json& inputs = entry["inputs"];
  std::optional<std::string> base;
  // Only a string second input is a base URL; an object there is ignored.
  if (inputs.size() > 1 && inputs[1].is_string()) base = inputs[1].get<std::string>();
  const auto base_view = base ? std::optional<std::string_view>(*base) : std::nullopt;

  std::expected<std::optional<url::UrlPatternResult>, url::PatternError> result;
  if (inputs.empty()) {
    result = pattern->exec(url::UrlPatternInit{}, base_view);
  } else if (inputs[0].is_string()) {
    result = pattern->exec(inputs[0].get<std::string>(), base_view);
    // test() must report a match exactly when exec() found one for the same input and base.
    const bool tested = pattern->test(inputs[0].get<std::string>(), base_view);
    if (tested != result->has_value()) {
      ADD_FAILURE() << "test() and exec() disagree";
      ok = false;
    }
  } else {
    result = pattern->exec(init_from(inputs[0]), base_view);
  }
  // A missing expected_match reads as null, which means no match is expected.
  const Json& expected = entry.value("expected_match", Json());
  if (expected == "error") {
    EXPECT_FALSE(result.has_value()) << "exec did not fail";
    return ok && !result.has_value();
  }
  if (!result) {
    ADD_FAILURE() << "exec failed: " << result.error().reason();
    return false;
  }
  if (expected.is_null()) {
    EXPECT_FALSE(result->has_value()) << "matched, expected no match";
    return ok && !result->has_value();
  }
  if (!result->has_value()) {
    ADD_FAILURE() << "no match, expected a match";
    return false;
  }
  // Same order as kComponentNames, so outputs[i] lines up with the component named at index i.
  const url::UrlPatternComponentResult* outputs[] = {
      &(*result)->protocol, &(*result)->username, &(*result)->password, &(*result)->hostname,
      &(*result)->port,     &(*result)->pathname, &(*result)->search,   &(*result)->hash};
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string name(UrlPattern::kComponentNames[i]);
    std::string want_input;
    std::map<std::string, std::optional<std::string>> want_groups;
    // A component absent from the expectation defaults to empty input with group "0" equal to "",
    // as an unnamed wildcard leaves it; an exactly empty component expects no groups at all.
    if (expected.contains(name)) {
      want_input = expected[name]["input"];
      for (const auto& [group, value] : expected[name]["groups"].items()) {
        want_groups[group] =
            value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
      }
    } else if (!exactly_empty(entry, name)) {
      want_groups["0"] = "";
    }
    // Copied into an ordered map so the comparison ignores the order in which groups were
    // produced.
    std::map<std::string, std::optional<std::string>> got_groups(outputs[i]->groups.begin(),
                                                                 outputs[i]->groups.end());
    if (outputs[i]->input != want_input || got_groups != want_groups) {
      ADD_FAILURE() << name << " result " << describe(*outputs[i]) << ", expected "
                    << expected.value(name, Json()).dump();
      ok = false;
    }
  }
  return ok;
}

TEST(UrlPatternWpt, UrlPatternTestData) {
  URL_TEST_REQUIRE_WPT();
  int passed = 0, total = 0, skipped = 0;
  for (const Json& entry : url_test::load_wpt("urlpatterntestdata.json")) {
    ++total;
    const std::string name = entry["pattern"].dump();
    if (auto skip = skipped_cases().find(name); skip != skipped_cases().end()) {
      std::cout << "skipped " << name << ": " << skip->second << '\n';
      ++skipped;
      continue;
    }
    SCOPED_TRACE("pattern: " + name +
                 (entry.contains("inputs") ? " inputs: " + entry["inputs"].dump() : ""));
    // check_case adds 1 for each passing case; its failures are already reported through gtest.
    passed += check_case(entry);
  }
  std::cout << "urlpatterntestdata.json: " << passed << " of " << total << " cases pass, "
            << skipped << " skipped\n";
}

}  // namespace
