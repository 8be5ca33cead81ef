// Runs a helper program as a child process and reports how it ended.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace crashreport_test {

struct ChildResult {
  bool exited = false;
  int exit_code = -1;
  int signal = 0;  // the signal that ended it, when it did not exit
  std::string stderr_text;
};

// Runs `argv` with the current environment changed by `env` (a value of nullopt removes the
// variable) and waits for it. Children see ASAN_OPTIONS that leave fatal signals alone.
ChildResult run_child(const std::vector<std::string>& argv,
                      const std::map<std::string, std::optional<std::string>>& env = {});

// A program running beside the test; killed when the object goes.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& argv);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  // One line of its standard output, without the newline; empty at the end of its output.
  std::string read_line();

 private:
  int pid_ = -1;
  int out_ = -1;
};

// A fresh temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Regular files directly in `folder` whose names end with `suffix`.
  static std::vector<std::string> files(const std::string& folder, const std::string& suffix);

 private:
  std::string path_;
};

}  // namespace crashreport_test
