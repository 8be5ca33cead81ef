// One raw job of 1 MiB to a CUPS queue, from the call until its bytes have reached the printer's
// backend: through print_raw_data, and side by side through the `lp -o raw` command.
// Runs under tests/with-cups (raw_job_vs_lp.sh), whose capture backend stores each job's bytes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "printing/print_raw_data.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kJobSize = 1 << 20;

struct Setup {
  std::string queue;
  fs::path inbox;    // where the queue's jobs arrive
  fs::path payload;  // the job's bytes, for lp
  std::vector<std::uint8_t> bytes;
};

const Setup& setup() {
  static const Setup value = [] {
    Setup s;
    const char* queues = std::getenv("VOSTANE_CUPS_QUEUES");
    const char* capture = std::getenv("VOSTANE_CUPS_CAPTURE");
    if (queues == nullptr || capture == nullptr) return s;
    std::istringstream(queues) >> s.queue;
    s.inbox = fs::path(capture) / s.queue;
    s.bytes.resize(kJobSize);
    std::uint32_t state = 7;
    for (auto& byte : s.bytes) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    s.payload = fs::path(capture) / "payload.bin";
    std::ofstream(s.payload, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size());
    return s;
  }();
  return value;
}

// Waits until the job has fully arrived (the backend renames it into place when complete), then
// removes it. False if it did not arrive within 30 s.
bool await_job(const Setup& s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(s.inbox, error)) {
      if (entry.path().extension() != ".raw") continue;
      const bool whole = entry.file_size() == kJobSize;
      fs::remove(entry.path());
      fs::remove(fs::path(entry.path()).replace_extension(".meta"));
      return whole;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

bool ready(benchmark::State& state) {
  if (setup().queue.empty()) {
    state.SkipWithError("run under tests/with-cups (bench/printing/raw_job_vs_lp.sh)");
    return false;
  }
  return true;
}

void BM_PrintRawData(benchmark::State& state) {
  if (!ready(state)) return;
  const Setup& s = setup();
  for (auto _ : state) {
    const auto result = printing::print_raw_data(spooler::system_spooler(), s.queue, s.bytes);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    if (!await_job(s)) {
      state.SkipWithError("the job did not arrive whole");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * kJobSize);
}

void BM_LpRaw(benchmark::State& state) {
  if (!ready(state)) return;
  const Setup& s = setup();
  const std::string queue = s.queue, payload = s.payload.string();
  std::vector<char*> argv = {const_cast<char*>("lp"),
                             const_cast<char*>("-s"),
                             const_cast<char*>("-d"),
                             const_cast<char*>(queue.c_str()),
                             const_cast<char*>("-o"),
                             const_cast<char*>("raw"),
                             const_cast<char*>(payload.c_str()),
                             nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "lp", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("lp failed");
      return;
    }
    if (!await_job(s)) {
      state.SkipWithError("the job did not arrive whole");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * kJobSize);
}

BENCHMARK(BM_PrintRawData)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LpRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
