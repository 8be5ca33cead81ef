// Subcommands of the inspect tool. Each lives in a file of its own and registers itself:
//   static const inspect::Registration reg{"url", "INPUT [BASE]  parse a URL", &run_url};
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace inspect {

using Json = nlohmann::ordered_json;
// Runs with the arguments after the subcommand's name; prints its result; returns the exit code.
using Command = int (*)(std::span<char* const> args);

struct Entry {
  std::string usage;
  Command run;
};

std::map<std::string, Entry>& commands();

struct Registration {
  Registration(std::string name, std::string usage, Command run) {
    commands().insert_or_assign(std::move(name), Entry{std::move(usage), run});
  }
};

// Prints a JSON value on one line of standard output.
void print(const Json& value);

}  // namespace inspect
