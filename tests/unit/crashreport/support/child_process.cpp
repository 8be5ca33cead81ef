/*
 * Launches helper programs for tests and cleans up after them. run_child forks and execs a program
 * with an edited copy of this process's environment, waits for it, and returns how it ended
 * together with everything it wrote to standard error. Standard error goes to an unlinked
 * temporary file rather than a pipe, so the parent can wait first and read afterwards without the
 * child stalling on a full pipe. BackgroundProcess keeps a program running and lets the test read
 * its standard output line by line, and TempDir owns a scratch folder; the destructor of each
 * kills, closes or removes what the constructor made.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The process's own environment, which run_child copies and edits for the child.
extern char** environ;

namespace crashreport_test {

ChildResult run_child(const std::vector<std::string>& argv,
                      const std::map<std::string, std::optional<std::string>>& env) {
  std::map<std::string, std::optional<std::string>> changes = env;
  // Fatal signals must reach the program's own handlers, not the sanitizer's.
  if (!changes.contains("ASAN_OPTIONS")) {
    // Added only when the caller does not name ASAN_OPTIONS. A caller's nullopt also counts as
    // naming it, so the variable is removed rather than given these defaults.
    changes["ASAN_OPTIONS"] =
        "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
        "detect_leaks=0";
  }
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name is the text before the first '=', so "HOME=/root" gives "HOME". An inherited entry
    // is dropped whenever changes names it, whether to replace it or to remove it.
    if (!changes.contains(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    // Names mapped to nullopt are left out entirely, which is how a variable is removed.
    if (value) entries.push_back(name + "=" + *value);
  }
  // envp and arg_pointers point into entries and args, so those vectors must stay alive until
  // execve. The copies also give execve the mutable char* it requires.
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (auto& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);

  std::string stderr_path =
      (std::filesystem::temp_directory_path() / "crashreport-child-XXXXXX").string();
  // mkstemp replaces the XXXXXX in place, which is why it gets the string's own buffer.
  const int stderr_fd = mkstemp(stderr_path.data());
  if (stderr_fd < 0) throw std::runtime_error("mkstemp failed");
  // The open descriptor keeps the unlinked file alive, and the file vanishes when the descriptor
  // is closed.
  unlink(stderr_path.c_str());

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(stderr_fd, 2);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    // execve does not search PATH, so argv[0] must be a path to the program. Exit code 127 reports
    // that the exec failed.
    execve(arg_pointers[0], arg_pointers.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  // Retries until waitpid succeeds.
  while (waitpid(pid, &status, 0) < 0) {
  }
  ChildResult result;
  result.exited = WIFEXITED(status);
  // A child that was killed has exit_code -1 and a nonzero signal; a child that exited has signal
  // 0.
  result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // The child wrote through the shared file offset, which now sits at the end, so the parent
  // rewinds before reading.
  lseek(stderr_fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t got;
  while ((got = read(stderr_fd, buffer, sizeof buffer)) > 0) {
    result.stderr_text.append(buffer, static_cast<std::size_t>(got));
  }
  close(stderr_fd);
  return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of other programs. In the child, dup2 gives fd 1 a copy
  // without that flag, so standard output survives the exec.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (auto& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(pipe_fds[1], 1);
    // execvp searches PATH, unlike run_child.
    execvp(arg_pointers[0], arg_pointers.data());
    _exit(127);
  }
  // The parent drops its write end so that reads see end of output once the child's standard
  // output closes.
  close(pipe_fds[1]);
  out_ = pipe_fds[0];
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0) {
    // The child is killed without condition and then reaped so it does not linger as a zombie.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (out_ >= 0) close(out_);
}

// Reads one byte at a time so nothing past the newline is consumed. At end of output, or on a read
// error, it returns whatever was gathered.
std::string BackgroundProcess::read_line() {
  std::string line;
  char c;
  while (read(out_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "crashreport-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX and creates the folder with mode 0700.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored so the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::files(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> found;
  std::error_code error;
  // Not recursive. With the error_code overload, a missing or unreadable folder yields an empty
  // list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const auto name = entry.path().filename().string();
    if (entry.is_regular_file() && name.ends_with(suffix)) found.push_back(entry.path().string());
  }
  return found;
}

}  // namespace crashreport_test
