// The cost error reporting adds to the program, measured on the calling thread:
//   StartUp         run_app's steps 1-3 (release, DSN, client created and bound, crash handlers,
//                   panic hook); the goal is at most 2 ms median
//   StartUpWithBacklog/1000
//                   the same with 1,000 reports waiting in the spool folder (refilled before
//                   each start, not timed); the goal is at most 2 ms median
//   CapturePanic    one panic captured: event, stack, modules, before-send hook, spool copy,
//                   queueing
//   CaptureMessage  one plain message (no stack, no spool copy)
// The service address is a loopback port where nothing listens; the spool lives in a temporary
// folder. Run with --benchmark_repetitions to see the spread.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "crashreport/hub.h"
#include "shell/run_app.h"

namespace {

std::string dead_dsn() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return "http://0123456789abcdef0123456789abcdef@127.0.0.1:" +
         std::to_string(ntohs(address.sin_port)) + "/42";
}

struct Environment {
  std::filesystem::path cache;
  std::string dsn = dead_dsn();
  Environment() {
    std::string pattern = (std::filesystem::temp_directory_path() / "crashreport-bench-XXXXXX");
    cache = mkdtemp(pattern.data());
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
  }
  ~Environment() {
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
  }
  std::filesystem::path spool() const { return cache / "vostane-desktop" / "crash-reports"; }
  void clear_spool() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(spool(), ignored)) {
      const auto extension = entry.path().extension();
      if (extension == ".envelope" || extension == ".crash") {
        std::filesystem::remove(entry.path(), ignored);
      }
    }
  }
  // `count` reports of earlier runs, as the client leaves them (one fatal event each).
  void fill_spool(std::size_t count) const {
    std::filesystem::create_directories(spool());
    std::filesystem::permissions(spool(), std::filesystem::perms::owner_all);
    for (std::size_t i = 0; i < count; ++i) {
      char id[33];
      std::snprintf(id, sizeof id, "%032zx", i + 1);
      std::ofstream(spool() / (std::string(id) + ".envelope"))
          << "{\"event_id\":\"" << id << "\"}\n{\"type\":\"event\",\"length\":63}\n"
          << "{\"event_id\":\"" << id << "\",\"level\":\"fatal\"}\n";
    }
  }
};

const Environment& environment() {
  static const Environment instance;
  return instance;
}

void StartUp(benchmark::State& state) {
  const auto& env = environment();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto guard = shell::start_crash_reporting(env.dsn);
    const auto took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    benchmark::DoNotOptimize(guard.client().get());
    guard.release();  // not part of start-up (and not timed)
  }
}
BENCHMARK(StartUp)->UseManualTime()->Unit(benchmark::kMicrosecond);

void StartUpWithBacklog(benchmark::State& state) {
  const auto& env = environment();
  for (auto _ : state) {
    env.clear_spool();
    env.fill_spool(static_cast<std::size_t>(state.range(0)));
    const auto start = std::chrono::steady_clock::now();
    auto guard = shell::start_crash_reporting(env.dsn);
    const auto took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    benchmark::DoNotOptimize(guard.client().get());
    guard.release();
  }
  env.clear_spool();
}
BENCHMARK(StartUpWithBacklog)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);

void CapturePanic(benchmark::State& state) {
  const auto& env = environment();
  auto guard = shell::start_crash_reporting(env.dsn);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto id = crashreport::capture_panic("a window pattern did not compile");
    const auto took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    benchmark::DoNotOptimize(id);
    env.clear_spool();  // undelivered copies would pile up (not timed)
  }
  state.counters["dropped"] = static_cast<double>(guard.client()->transport_stats().queue_overflow);
  guard.release();
  env.clear_spool();
}
BENCHMARK(CapturePanic)->UseManualTime()->Unit(benchmark::kMicrosecond);

void CaptureMessage(benchmark::State& state) {
  const auto& env = environment();
  auto guard = shell::start_crash_reporting(env.dsn);
  for (auto _ : state) {
    benchmark::DoNotOptimize(crashreport::capture_message("plain message"));
  }
  guard.release();
}
BENCHMARK(CaptureMessage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
