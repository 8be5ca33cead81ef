// inspect: a developer tool beside the program. It builds the program's context and data the same
// way the program does and prints them, or checks single decisions, as JSON.
#include <cstdio>
#include <iostream>

#include "command.h"

namespace inspect {

std::map<std::string, Entry>& commands() {
  static std::map<std::string, Entry> table;
  return table;
}

void print(const Json& value) {
  std::cout << value.dump(2) << '\n';
}

}  // namespace inspect

int main(int argc, char** argv) {
  const auto& table = inspect::commands();
  if (argc >= 2) {
    if (auto it = table.find(argv[1]); it != table.end()) {
      return it->second.run(std::span<char* const>(argv + 2, argc - 2));
    }
  }
  std::fprintf(stderr, "usage: inspect COMMAND [ARGS]\n");
  for (const auto& [name, entry] : table) {
    std::fprintf(stderr, "  inspect %s %s\n", name.c_str(), entry.usage.c_str());
  }
  return 2;
}
