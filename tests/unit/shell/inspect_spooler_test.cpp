// inspect invoke down to the print spooler: the test scheduler's raw queues (tests/with-cups).
#include "inspect_run.h"
#include "settings.h"
#include "test_scheduler.h"

namespace {

using inspect_test::inspect;
using nlohmann::json;

using InspectInvokeSpooler = spooler::testing::SchedulerTest;

TEST_F(InspectInvokeSpooler, ListsThePrinters) {
  auto run = inspect({"invoke", "--url", std::string(settings::start_url), "list_system_printers"});
  ASSERT_EQ(run.status, 0) << run.error;
  auto expected = scheduler_.queues;
  std::ranges::sort(expected);
  EXPECT_EQ(run.output, (json{{"resolved", expected}}));
}

TEST_F(InspectInvokeSpooler, PrintsTheBytesOfThePageUnchanged) {
  const std::string& queue = scheduler_.queues.front();
  spooler::testing::JobInbox inbox(scheduler_, queue);
  json data = json::array();
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(255 - i));
  for (auto byte : bytes) data.push_back(byte);
  auto run = inspect({"invoke", "--url", std::string(settings::start_url), "print_raw_data",
                      json{{"printerName", queue}, {"data", data}}.dump()});
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, (json{{"resolved", nullptr}}));
  auto job = inbox.next();
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->bytes, bytes);
  EXPECT_EQ(job->format, "application/vnd.cups-raw");
}

TEST_F(InspectInvokeSpooler, AMissingPrinterIsRejectedWithTheBodysText) {
  auto run = inspect(
      {"invoke", "--local", "print_raw_data", R"({"printerName":"Olmayan_Yazici","data":[65]})"});
  ASSERT_EQ(run.status, 0) << run.error;
  ASSERT_TRUE(run.output.contains("rejected")) << run.output;
  EXPECT_TRUE(
      run.output["rejected"].get<std::string>().starts_with("Yazıcı açılamadı: Olmayan_Yazici"))
      << run.output;
}

}  // namespace
