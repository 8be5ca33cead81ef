// inspect urlpattern PATTERN URL: whether a URL matches a pattern in the access-control form
// (constructor string plus the three additions), with the matched components and groups.
#include <cstdio>
#include <span>

#include "command.h"
#include "url/url_pattern.h"

namespace inspect {
namespace {

// Converts one matched component into an object holding its input and its named groups; a group
// whose value is absent becomes JSON null rather than being dropped.
Json component_json(const url::UrlPatternComponentResult& component) {
  Json groups = Json::object();
  for (const auto& [name, value] : component.groups) {
    groups[name] = value ? Json(*value) : Json(nullptr);
  }
  return {{"input", component.input}, {"groups", std::move(groups)}};
}

int run(std::span<char* const> args) {
  // Exit code 2 is for wrong usage, 1 for a pattern or URL that fails to compile or parse, and 0
  // for any completed check, match or not.
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: inspect urlpattern PATTERN URL\n");
    return 2;
  }
  const auto pattern = url::UrlPattern::compile_remote_origin(args[0]);
  if (!pattern) {
    print({{"error", pattern.error().reason()}});
    return 1;
  }
  const auto address = url::parse(args[1]);
  if (!address) {
    print({{"error", address.error().reason()}});
    return 1;
  }
  Json patterns = Json::object();
  // Each component name is paired with the compiled pattern component at the same position, by
  // converting the loop index to Index.
  for (std::size_t i = 0; i < url::UrlPattern::kComponentNames.size(); ++i) {
    patterns[std::string(url::UrlPattern::kComponentNames[i])] =
        pattern->component(url::UrlPattern::Index(i));
  }
  const auto result = pattern->exec(*address);
  Json components = Json::object();
  // With no match, components stays an empty object, so match false is never paired with partial
  // results.
  if (result) {
    components = {{"protocol", component_json(result->protocol)},
                  {"username", component_json(result->username)},
                  {"password", component_json(result->password)},
                  {"hostname", component_json(result->hostname)},
                  {"port", component_json(result->port)},
                  {"pathname", component_json(result->pathname)},
                  {"search", component_json(result->search)},
                  {"hash", component_json(result->hash)}};
  }
  // The compiled pattern is printed whether or not the URL matched.
  print({{"match", result.has_value()},
         {"components", std::move(components)},
         {"pattern", std::move(patterns)}});
  return 0;
}

const Registration registration{
    "urlpattern", "PATTERN URL  match a URL against an access-control URL pattern", &run};

}  // namespace
}  // namespace inspect
