// inspect url INPUT [BASE]: the URL parser's view of an address, as JSON.
#include <cstdio>
#include <span>

#include "command.h"
#include "url/url.h"

namespace inspect {
namespace {

int run(std::span<char* const> args) {
  // Takes one or two arguments; anything else is a usage error with exit code 2.
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: inspect url INPUT [BASE]\n");
    return 2;
  }
  std::expected<url::Url, url::ParseError> parsed =
      args.size() == 2 ? url::parse(args[0], std::string_view(args[1])) : url::parse(args[0]);
  if (!parsed) {
    // A parse failure prints the reason as JSON and exits with 1, apart from the usage error's 2.
    print({{"error", parsed.error().reason()}});
    return 1;
  }
  print({{"href", parsed->href()},
         {"protocol", parsed->protocol()},
         {"username", parsed->username()},
         {"password", parsed->password()},
         {"host", parsed->host()},
         {"hostname", parsed->hostname()},
         {"port", parsed->port()},
         {"pathname", parsed->pathname()},
         {"search", parsed->search()},
         {"hash", parsed->hash()},
         {"origin", parsed->origin()}});
  return 0;
}

const Registration registration{"url", "INPUT [BASE]  parse a URL", &run};

}  // namespace
}  // namespace inspect
