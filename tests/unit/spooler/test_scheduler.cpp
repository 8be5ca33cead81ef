/*
 * Finds the print scheduler a test program runs under from two environment variables, and reads
 * the jobs its raw queues capture. test_scheduler takes the capture folder from
 * VOSTANE_CUPS_CAPTURE and the queue names, separated by whitespace, from VOSTANE_CUPS_QUEUES.
 * SchedulerTest skips its test when the folder variable is empty. A JobInbox polls one queue's
 * folder for numbered ".raw" files and treats those present at construction as already taken. It
 * pairs each new one with a ".meta" file of title= and format= lines.
 */
#include "test_scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include "spooler/utf16.h"
#endif

namespace spooler::testing {
namespace {

// An environment variable as UTF-8 ("" when unset).
std::string environment(const char* name) {
#ifdef _WIN32
  // getenv would give the ANSI code page's form of non-ASCII names.
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  // The name is widened one byte per code unit, so only ASCII names come through intact; the value
  // is read wide and then converted to UTF-8.
  const wchar_t* value = _wgetenv(wide_name.c_str());
  if (value == nullptr) return {};
  return to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(value)));
#else
  const char* value = std::getenv(name);
  return value ? value : "";
#endif
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened leaves the stream failed and gives an empty string, so a job
  // without its .meta file gets an empty title and format.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t job_number(const std::string& stem) {
  // The sort key is numeric, so "9" comes before "10"; std::stoull throws for a stem that does not
  // start with a number.
  return std::stoull(stem);
}

}  // namespace

std::filesystem::path utf8_path(std::string_view text) {
  // Building the path through std::u8string makes the bytes count as UTF-8 even where narrow paths
  // use another encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::optional<TestScheduler> test_scheduler() {
  std::string capture = environment("VOSTANE_CUPS_CAPTURE");
  if (capture.empty()) return std::nullopt;
#ifdef _WIN32
  // Under Wine the Unix root is drive Z:.
  if (capture.front() == '/') capture = "Z:" + capture;
#endif
  TestScheduler scheduler{.capture = utf8_path(capture)};
  std::istringstream queues(environment("VOSTANE_CUPS_QUEUES"));
  // operator>> splits on whitespace; an unset variable leaves the list empty, which SetUp then
  // rejects.
  for (std::string queue; queues >> queue;) scheduler.queues.push_back(queue);
  return scheduler;
}

JobInbox::JobInbox(const TestScheduler& scheduler, std::string_view queue)
    : folder_(scheduler.capture / utf8_path(queue)) {
  // With 1.raw and 2.raw already present, the first next() returns job 3.
  for (auto& stem : arrived()) seen_.insert(stem);
}

std::vector<std::string> JobInbox::arrived() const {
  std::vector<std::string> stems;
  std::error_code error;
  // With the error_code overload, a folder that does not exist yet, as before the queue's first
  // job, yields no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    const auto& path = entry.path();
    const std::string stem = path.stem().string();
    if (path.extension() == ".raw" && !stem.empty() && stem.front() != '.') stems.push_back(stem);
  }
  std::ranges::sort(stems, {}, job_number);
  return stems;
}

std::size_t JobInbox::waiting() const {
  return std::ranges::count_if(arrived(), [&](const auto& stem) { return !seen_.contains(stem); });
}

std::optional<CapturedJob> JobInbox::next() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& stem : arrived()) {
      // The stem is marked before its files are read, so each job is returned at most once.
      if (seen_.contains(stem)) continue;
      seen_.insert(stem);
      CapturedJob job;
      std::istringstream meta(read_text(folder_ / (stem + ".meta")));
      for (std::string line; std::getline(meta, line);) {
        if (line.starts_with("title=")) job.title = line.substr(6);
        if (line.starts_with("format=")) job.format = line.substr(7);
      }
      const std::string bytes = read_text(folder_ / (stem + ".raw"));
      job.bytes.assign(bytes.begin(), bytes.end());
      return job;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

void SchedulerTest::SetUp() {
  auto found = test_scheduler();
  if (!found) GTEST_SKIP() << "needs the CUPS scheduler of tests/with-cups";
  scheduler_ = std::move(*found);
  ASSERT_FALSE(scheduler_.queues.empty());
}

}  // namespace spooler::testing
