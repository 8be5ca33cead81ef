// Fuzzes the URL parser: any input, with or without a base, must parse or fail cleanly, every
// accessor must stay inside href, and the serialised URL must parse again to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/url.h"

namespace {

void check(const url::Url& parsed) {
  const std::string_view href = parsed.href();
  for (std::string_view part :
       {parsed.protocol(), parsed.username(), parsed.password(), parsed.host(), parsed.hostname(),
        parsed.port(), parsed.pathname(), parsed.search(), parsed.hash()}) {
    if (!part.empty() &&
        (part.data() < href.data() || part.data() + part.size() > href.data() + href.size())) {
      std::abort();
    }
  }
  (void)parsed.origin();
  const auto again = url::parse(href);
  if (!again || again->href() != href) std::abort();  // serialising is idempotent
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Input, then optionally a NUL and a base URL.
  const std::size_t split = bytes.find('\0');
  const std::string_view input = bytes.substr(0, split);
  if (split == std::string_view::npos) {
    if (auto parsed = url::parse(input)) check(*parsed);
    return 0;
  }
  const auto base = url::parse(bytes.substr(split + 1));
  if (!base) return 0;
  check(*base);
  if (auto parsed = url::parse(input, &*base)) check(*parsed);
  return 0;
}
