// The command bodies through the platform's own spooler, against the raw queues of the test
// scheduler (tests/with-cups): CUPS on Linux, the Windows spooler under Wine in the Windows lane.
#include <gtest/gtest.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

#include "printing/list_system_printers.h"
#include "printing/print_raw_data.h"
#include "spooler/spooler.h"
#include "spooler/utf16.h"
#include "test_scheduler.h"

namespace printing {
namespace {

// Label-like bytes, then every byte value, then runs of 0x00 and 0xFF, then pseudo-random bytes.
std::vector<std::uint8_t> label_bytes(std::size_t random) {
  // The non-ASCII letters are stored as their UTF-8 bytes, so multi-byte sequences are part of
  // what must arrive unchanged.
  const std::string start = "^XA^CI28^FO40,40^A0N,40,40^FDYazıcı testi çşü^FS^XZ\r\n";
  std::vector<std::uint8_t> bytes(start.begin(), start.end());
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  // Alternates four 0x00 and four 0xFF bytes: 64 bytes make eight runs of each.
  for (int i = 0; i < 64; ++i) bytes.push_back(i % 8 < 4 ? 0x00 : 0xFF);
  bytes.insert(bytes.end(), {0x1B, '@', '\r', '\n', 0x1A, 0x00, 0xFF});
  // A fixed seed makes the random tail the same on every run, so a failing comparison can be
  // repeated.
  std::uint32_t state = 2024;
  for (std::size_t i = 0; i < random; ++i) {
    // A linear congruential step that wraps modulo 2^32 in unsigned arithmetic; the top byte is
    // taken because the low bits of such a generator repeat with short periods.
    state = state * 1664525u + 1013904223u;
    bytes.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  return bytes;
}

// The platform's spooler, except that its writes fail once the first `taken` bytes of a job have
// gone through, with the code `code`: a connection that breaks part-way through a label.
class WritesFailingPartWay final : public spooler::Spooler {
 public:
  // taken is the byte budget per job, and code is what last_error reports right after a write is
  // refused.
  WritesFailingPartWay(std::uint32_t taken, spooler::ErrorCode code) : taken_(taken), code_(code) {}

  bool enum_printers(std::uint32_t flags, const char16_t* name, std::uint32_t level,
                     std::byte* buffer, std::uint32_t size, std::uint32_t* needed,
                     std::uint32_t* returned) override {
    // Every forwarded call goes through answer, which clears the failure flag, so last_error
    // returns the real spooler's code again after any later call.
    return answer(real_.enum_printers(flags, name, level, buffer, size, needed, returned));
  }
  bool open_printer(const char16_t* name, spooler::Handle* handle) override {
    return answer(real_.open_printer(name, handle));
  }
  std::uint32_t start_doc_printer(spooler::Handle handle, std::uint32_t level,
                                  const spooler::DocInfo1* info) override {
    // The budget counts per document: each new job starts again from zero bytes sent.
    sent_ = 0;
    const std::uint32_t job = real_.start_doc_printer(handle, level, info);
    // The result of answer is ignored here; the call is made only to clear the failure flag.
    answer(job != 0);
    return job;
  }
  bool start_page_printer(spooler::Handle handle) override {
    return answer(real_.start_page_printer(handle));
  }
  bool write_printer(spooler::Handle handle, const void* data, std::uint32_t count,
                     std::uint32_t* written) override {
    *written = 0;
    // Once the budget is spent, the write is refused without reaching the real spooler. With taken
    // 0, the very first write of a job fails.
    if (sent_ >= taken_) {
      failed_ = true;
      return false;
    }
    // A write that straddles the budget is cut to the remainder, so the queue receives at most
    // taken bytes. For example, with 300 already sent and taken 500, a 1000-byte write passes 200,
    // and the next write fails.
    const std::uint32_t part = std::min(count, taken_ - sent_);
    const bool ok = answer(real_.write_printer(handle, data, part, written));
    // Counts what the real spooler reports written rather than what was asked, so a short write
    // leaves budget for the next one.
    sent_ += *written;
    return ok;
  }
  bool end_page_printer(spooler::Handle handle) override {
    return answer(real_.end_page_printer(handle));
  }
  bool end_doc_printer(spooler::Handle handle) override {
    return answer(real_.end_doc_printer(handle));
  }
  bool abort_printer(spooler::Handle handle) override {
    return answer(real_.abort_printer(handle));
  }
  bool close_printer(spooler::Handle handle) override {
    return answer(real_.close_printer(handle));
  }
  // The injected code holds only until the next call, because any other call clears the flag.
  spooler::ErrorCode last_error() override { return failed_ ? code_ : real_.last_error(); }
  std::optional<std::u16string> system_message(spooler::ErrorCode code) override {
    return real_.system_message(code);
  }

 private:
  // Wraps each forwarded result so that a refused write's code is reported only if no other call
  // came after it.
  bool answer(bool ok) {
    failed_ = false;
    return ok;
  }

  // Jobs still go to the platform spooler; this class only limits the writes.
  spooler::Spooler& real_ = spooler::system_spooler();
  std::uint32_t taken_;
  spooler::ErrorCode code_;
  std::uint32_t sent_ = 0;
  bool failed_ = false;
};

// Wine's spooler ignores AbortPrinter and prints an unfinished document when its printer is
// closed; the Windows layer's own abort is checked against the recording spooler instead.
bool spooler_prints_aborted_jobs() {
#ifdef _WIN32
  // A compatibility layer is told apart from real Windows by an export that its ntdll carries.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  // Off Windows the failure test always runs.
  return false;
#endif
}

using SystemPrinting = spooler::testing::SchedulerTest;

// Sorting std::string compares bytes as unsigned char, so names with non-ASCII letters must come
// after all ASCII names, not in locale order.
TEST_F(SystemPrinting, ListsTheQueuesSortedByTheirBytes) {
  std::vector<std::string> expected = scheduler_.queues;
  std::ranges::sort(expected);
  const auto listed = list_system_printers();
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(*listed, expected);
}

TEST_F(SystemPrinting, JobArrivesByteIdenticalOnEveryQueue) {
  for (std::size_t i = 0; i < scheduler_.queues.size(); ++i) {
    const std::string& queue = scheduler_.queues[i];
    spooler::testing::JobInbox inbox(scheduler_, queue);
    // The first queue gets a mebibyte of random tail (1 << 20). The others get 1000, 2000 and so
    // on bytes, so one large job and several sizes are exercised.
    const auto bytes = label_bytes(i == 0 ? 1 << 20 : 1000 * i);
    const auto result = print_raw_data(queue, bytes);
    ASSERT_TRUE(result.has_value()) << queue << ": " << result.error();
    const auto job = inbox.next();
    ASSERT_TRUE(job.has_value()) << queue << ": no job arrived";
    EXPECT_EQ(job->title, "Vostane Etiket") << queue;
    // Compared with == rather than EXPECT_EQ, so a mismatch prints two sizes instead of dumping
    // whole vectors.
    EXPECT_TRUE(job->bytes == bytes)
        << queue << ": " << job->bytes.size() << " bytes arrived of " << bytes.size();
  }
}

TEST_F(SystemPrinting, AFailedWritePrintsNothingAndTheRetryPrintsTheWholeLabel) {
  if (spooler_prints_aborted_jobs()) GTEST_SKIP() << "this spooler (Wine) prints aborted jobs";
  const std::string& queue = scheduler_.queues.front();
  spooler::testing::JobInbox inbox(scheduler_, queue);
  const auto bytes = label_bytes(1000);
  // One job fails before any byte reaches the queue, and one fails after 500 bytes have gone into
  // it.
  for (const std::uint32_t taken : {0u, 500u}) {
    WritesFailingPartWay breaking(taken, 1722);
    const auto failed = print_raw_data(breaking, queue, bytes);
    ASSERT_FALSE(failed.has_value());
    // This text appears only if print_raw_data reads last_error right after the failed write,
    // before any abort or close call clears the injected code.
    EXPECT_EQ(failed.error(), "Yazıcıya veri yazılamadı. (Windows kodu: 1722)");
  }
  // The queue prints in job order: a fragment of the failed jobs would arrive first.
  ASSERT_TRUE(print_raw_data(queue, bytes).has_value());
  const auto job = inbox.next();
  ASSERT_TRUE(job.has_value()) << "no job arrived";
  EXPECT_TRUE(job->bytes == bytes) << job->bytes.size() << " bytes arrived of " << bytes.size();
  // No second job is waiting, so neither failed attempt delivered any bytes.
  EXPECT_EQ(inbox.waiting(), 0u);
}

TEST_F(SystemPrinting, NameIsTrimmedBeforeItIsOpened) {
  const std::string& queue = scheduler_.queues.back();
  spooler::testing::JobInbox inbox(scheduler_, queue);
  const auto bytes = label_bytes(10);
  // A leading no-break space and space and a trailing CR LF are all White_Space, so the trimmed
  // name must match the queue exactly.
  const auto result = print_raw_data("\u00A0 " + queue + "\r\n", bytes);
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto job = inbox.next();
  ASSERT_TRUE(job.has_value());
  EXPECT_TRUE(job->bytes == bytes);
}

TEST_F(SystemPrinting, MissingPrinterGivesTheOpenFailureWithTheSystemsMessage) {
  // The spooler's own answer for the name: error 1801, whose result form is 0x80070709.
  spooler::Spooler& spooler = spooler::system_spooler();
  // The expected text is taken from this platform's own spooler, so the test holds whichever
  // message it has stored.
  spooler::Handle handle = nullptr;
  EXPECT_FALSE(spooler.open_printer(u"Yok_Böyle_Yazıcı", &handle));
  EXPECT_EQ(spooler.last_error(), 1801u);
  // The message is looked up under the result form of 1801, the form the error text shows.
  const auto stored = spooler.system_message(0x80070709u);
  ASSERT_TRUE(stored.has_value());
  std::string message = spooler::to_utf8_lossy(*stored);
  // Strips only trailing space, tab, CR and LF, and keeps leading white space, as the display
  // does.
  while (!message.empty() &&
         std::string_view(" \t\r\n").find(message.back()) != std::string::npos) {
    message.pop_back();
  }
  // An empty message would make the display fall back to the bare code, which the expected text
  // below does not allow for.
  ASSERT_FALSE(message.empty());

  // The spaces around the name are trimmed before opening and do not appear in the reported name;
  // label_bytes(0) is still non-empty.
  const auto result = print_raw_data(" Yok_Böyle_Yazıcı ", label_bytes(0));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Yazıcı açılamadı: Yok_Böyle_Yazıcı (" + message + " (0x80070709))");
}

}  // namespace
}  // namespace printing
