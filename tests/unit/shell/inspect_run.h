// Runs the inspect tool and reads its JSON answer.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace inspect_test {

struct Run {
  int status = -1;
  nlohmann::json output;  // discarded when the tool printed no JSON
  std::string error;
};

inline Run inspect(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string tool = INSPECT_PATH;
  argv.push_back(tool.data());
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait_status = 0;
  GError* failure = nullptr;
  Run run;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                    &wait_status, &failure)) {
    ADD_FAILURE() << "cannot run inspect: " << failure->message;
    g_error_free(failure);
    return run;
  }
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.output = nlohmann::json::parse(out, nullptr, /*allow_exceptions=*/false);
  run.error = err;
  g_free(out);
  g_free(err);
  return run;
}

}  // namespace inspect_test
