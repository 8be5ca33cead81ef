// The command bodies through the platform's own spooler, against the raw queues of the test
// scheduler (tests/with-cups): CUPS on Linux, the Windows spooler under Wine in the Windows lane.
#include <gtest/gtest.h>

#include <algorithm>

#include "printing/list_system_printers.h"
#include "printing/print_raw_data.h"
#include "spooler/spooler.h"
#include "spooler/utf16.h"
#include "test_scheduler.h"

namespace printing {
namespace {

// Label-like bytes, then every byte value, then runs of 0x00 and 0xFF, then pseudo-random bytes.
std::vector<std::uint8_t> label_bytes(std::size_t random) {
  const std::string start = "^XA^CI28^FO40,40^A0N,40,40^FDYazıcı testi çşü^FS^XZ\r\n";
  std::vector<std::uint8_t> bytes(start.begin(), start.end());
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  for (int i = 0; i < 64; ++i) bytes.push_back(i % 8 < 4 ? 0x00 : 0xFF);
  bytes.insert(bytes.end(), {0x1B, '@', '\r', '\n', 0x1A, 0x00, 0xFF});
  std::uint32_t state = 2024;
  for (std::size_t i = 0; i < random; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  return bytes;
}

using SystemPrinting = spooler::testing::SchedulerTest;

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
    const auto bytes = label_bytes(i == 0 ? 1 << 20 : 1000 * i);
    const auto result = print_raw_data(queue, bytes);
    ASSERT_TRUE(result.has_value()) << queue << ": " << result.error();
    const auto job = inbox.next();
    ASSERT_TRUE(job.has_value()) << queue << ": no job arrived";
    EXPECT_EQ(job->title, "Vostane Etiket") << queue;
    EXPECT_TRUE(job->bytes == bytes)
        << queue << ": " << job->bytes.size() << " bytes arrived of " << bytes.size();
  }
}

TEST_F(SystemPrinting, NameIsTrimmedBeforeItIsOpened) {
  const std::string& queue = scheduler_.queues.back();
  spooler::testing::JobInbox inbox(scheduler_, queue);
  const auto bytes = label_bytes(10);
  const auto result = print_raw_data("\u00A0 " + queue + "\r\n", bytes);
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto job = inbox.next();
  ASSERT_TRUE(job.has_value());
  EXPECT_TRUE(job->bytes == bytes);
}

TEST_F(SystemPrinting, MissingPrinterGivesTheOpenFailureWithTheSystemsMessage) {
  // The spooler's own answer for the name: error 1801, whose result form is 0x80070709.
  spooler::Spooler& spooler = spooler::system_spooler();
  spooler::Handle handle = nullptr;
  EXPECT_FALSE(spooler.open_printer(u"Yok_Böyle_Yazıcı", &handle));
  EXPECT_EQ(spooler.last_error(), 1801u);
  const auto stored = spooler.system_message(0x80070709u);
  ASSERT_TRUE(stored.has_value());
  std::string message = spooler::to_utf8_lossy(*stored);
  while (!message.empty() &&
         std::string_view(" \t\r\n").find(message.back()) != std::string::npos) {
    message.pop_back();
  }
  ASSERT_FALSE(message.empty());

  const auto result = print_raw_data(" Yok_Böyle_Yazıcı ", label_bytes(0));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Yazıcı açılamadı: Yok_Böyle_Yazıcı (" + message + " (0x80070709))");
}

}  // namespace
}  // namespace printing
