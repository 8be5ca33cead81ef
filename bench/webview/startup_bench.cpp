// Start-up of the program side by side with a bare WebKitGTK program (bare_webkit) that loads the
// same page: from process start until the start page runs, and the UI process's peak memory.
// Runs inside the end-to-end harness (startup_vs_bare.py): the page is the stand-in's, which
// writes a line to the pipe BENCH_LOADED_FD when a top-level page has loaded.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

int loaded_fd() {
  const char* fd = std::getenv("BENCH_LOADED_FD");
  return fd ? std::atoi(fd) : -1;
}

// Forgets pages that loaded before this start.
void drain(int fd) {
  char buffer[256];
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, 0) > 0 && read(fd, buffer, sizeof buffer) > 0) {
  }
}

bool await_page(int fd) {
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, 30000) <= 0) return false;
  char byte;
  return read(fd, &byte, 1) == 1;
}

// One start: spawn, wait for the page, stop. Gives the time and the peak resident size (KiB).
bool start_once(const std::vector<std::string>& command, double& seconds, long& peak_kib) {
  const int fd = loaded_fd();
  drain(fd);
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const auto begin = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  const bool loaded = await_page(fd);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  peak_kib = usage.ru_maxrss;
  return loaded;
}

void run(benchmark::State& state, const std::vector<std::string>& command) {
  static bool broken = false;  // one start that fails is enough: the set-up is wrong
  if (loaded_fd() < 0 || command.front().empty()) {
    state.SkipWithError("run through bench/webview/startup_vs_bare.py");
    return;
  }
  if (broken) {
    state.SkipWithError("an earlier start failed");
    return;
  }
  long peak_total = 0;
  for (auto _ : state) {
    double seconds = 0;
    long peak = 0;
    if (!start_once(command, seconds, peak)) {
      broken = true;
      state.SkipWithError("the start page did not load");
      return;
    }
    state.SetIterationTime(seconds);
    peak_total += peak;
  }
  state.counters["peak_rss_mib"] = benchmark::Counter(static_cast<double>(peak_total) / 1024.0,
                                                      benchmark::Counter::kAvgIterations);
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void BM_ProgramStartup(benchmark::State& state) {
  run(state, {env("VOSTANE_BIN")});
}
void BM_BareWebKitStartup(benchmark::State& state) {
  run(state, {env("BARE_WEBKIT_BIN"), env("BENCH_START_URL")});
}

BENCHMARK(BM_ProgramStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareWebKitStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
