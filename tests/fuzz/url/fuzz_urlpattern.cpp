// Fuzzes URL pattern compilation and matching: a pattern text, a NUL, then an address. Compiling
// must succeed or fail with a reason, matching must not crash, and test() must agree with exec().
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/glob.h"
#include "url/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Matching backtracks like a regular-expression engine; small inputs keep runs short.
  if (size > 256) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\0');
  const std::string_view pattern_text = bytes.substr(0, split);
  const std::string_view address = split == std::string_view::npos
                                       ? std::string_view("https://a.example/b?c#d")
                                       : bytes.substr(split + 1);

  if (auto glob = url::Glob::compile(pattern_text)) (void)glob->matches(address);
  // A custom regexp group ("(\\d+)") runs std::wregex, already while compiling (the protocol is
  // tried against the special schemes), and that engine backtracks without bound on patterns such
  // as "(a*)*b" next to stacked wildcards. Everything else is fuzzed; regexp groups are not.
  if (pattern_text.find('(') != std::string_view::npos) return 0;

  for (auto pattern :
       {url::UrlPattern::compile_remote_origin(pattern_text),
        url::UrlPattern::create(pattern_text, std::string_view("https://a.example/")),
        url::UrlPattern::create(pattern_text, std::nullopt, {.ignore_case = true})}) {
    if (!pattern) {
      if (pattern.error().reason().empty()) std::abort();
      continue;
    }
    const auto parsed = url::parse(address);
    if (!parsed) continue;
    const bool tested = pattern->test(*parsed);
    const auto result = pattern->exec(*parsed);
    if (tested != result.has_value()) std::abort();
  }
  return 0;
}
