// inspect trust URL: whether the main window keeps URL (is_trusted_url with the start page's host).
#include <cstdio>
#include <span>

#include "command.h"
#include "main_window_start.h"
#include "shell/is_trusted_url.h"

namespace inspect {
namespace {

int run(std::span<char* const> args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: inspect trust URL\n");
    return 2;
  }
  auto address = url::parse(args[0]);
  if (!address) {
    std::fprintf(stderr, "inspect trust: not a URL: %.*s\n",
                 static_cast<int>(address.error().reason().size()),
                 address.error().reason().data());
    return 1;
  }
  print({{"trusted", shell::is_trusted_url(*address, start_host())}});
  return 0;
}

const Registration registration{"trust", "URL  whether the main window keeps URL", &run};

}  // namespace
}  // namespace inspect
