// The CUPS emulation of the spooler contract, against the private scheduler of tests/with-cups.
#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "spooler/error_codes.h"
#include "spooler/spooler.h"
#include "spooler/utf16.h"
#include "test_scheduler.h"

namespace spooler {
namespace {

using ::testing::UnorderedElementsAreArray;

// Every listing in this file uses both local and connection printers, so all queues of the test
// scheduler are expected.
constexpr std::uint32_t kFlags = kEnumLocal | kEnumConnections;
// A level-1 document with no output file and the RAW datatype: the only combination the emulation
// accepts, as DocumentCallsOutOfOrderFail shows.
const DocInfo1 kRawDocument{u"Vostane Etiket", nullptr, u"RAW"};

// Deterministic test data. The first 256 bytes are 0 through 255, so every byte value is sent at
// least once. Each later byte is the top 8 bits of a fixed-seed linear congruential state, so runs
// repeat exactly and a truncated or reordered job shows up in the comparison.
std::vector<std::uint8_t> payload(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = i < 256 ? static_cast<std::uint8_t>(i) : static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// An administrative operation on a queue, such as refusing or accepting jobs.
ipp_status_t queue_operation(ipp_op_t operation, const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", queue.c_str());
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  // The response is discarded; only the status of the request matters, which cupsLastError reports
  // for the last request made.
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
  return cupsLastError();
}

// Finds a job's state among all jobs of a queue, including finished and canceled ones. Cancelled
// jobs are not active, so CUPS_WHICHJOBS_ALL is needed here.
ipp_jstate_t job_state(const std::string& queue, int id) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  // Zero is not one of the IPP job states, so a job missing from the listing compares unequal to
  // every IPP_JSTATE_* value.
  ipp_jstate_t state = static_cast<ipp_jstate_t>(0);
  for (int i = 0; i < count; ++i) {
    if (jobs[i].id == id) state = jobs[i].state;
  }
  cupsFreeJobs(count, jobs);
  return state;
}

// Runs a command of the CUPS client tools; true when it succeeds.
bool run(std::vector<std::string> command) {
  // argv points into the strings of the by-value command vector. They stay valid because command
  // lives until the child has been waited for.
  std::vector<char*> argv;
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  // True only if the spawn succeeded (posix_spawnp searches PATH), the wait returned this child,
  // and the child exited normally with status 0.
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A queue added to the test scheduler for as long as this lives.
class ExtraQueue {
 public:
  ExtraQueue(std::string name, const std::filesystem::path& capture) : name_(std::move(name)) {
    // -E enables the new queue and lets it accept jobs. Its device URI uses the scheduler's
    // capture path, so jobs sent to it land in the same place as those of the fixed queues.
    added_ = run({"lpadmin", "-p", name_, "-E", "-v", "vostane-capture:" + capture.string()});
  }
  ~ExtraQueue() {
    // Only a queue that was really added is removed, so a failed lpadmin -p does not lead to
    // deleting a queue of the same name.
    if (added_) run({"lpadmin", "-x", name_});
  }
  // Copying is deleted so that two objects never delete the same queue.
  ExtraQueue(const ExtraQueue&) = delete;
  ExtraQueue& operator=(const ExtraQueue&) = delete;
  bool added() const { return added_; }

 private:
  std::string name_;
  bool added_ = false;
};

// The printer names of a listing, in spooler order.
std::vector<std::u16string> listed_names(Spooler& spooler) {
  std::uint32_t needed = 0, returned = 0;
  // The first call only asks for the size needed. The second gives exactly that many bytes.
  spooler.enum_printers(kFlags, nullptr, 4, nullptr, 0, &needed, &returned);
  std::vector<std::byte> buffer(needed);
  if (!spooler.enum_printers(kFlags, nullptr, 4, buffer.data(), needed, &needed, &returned)) {
    ADD_FAILURE() << "listing failed with " << spooler.last_error();
    // An empty list after ADD_FAILURE makes the caller's comparison fail as well, without aborting
    // the test.
    return {};
  }
  std::vector<std::u16string> names;
  for (std::uint32_t i = 0; i < returned; ++i) {
    PrinterInfo4 record;
    // The records form an array at the start of a byte buffer; memcpy reads each one without
    // relying on the buffer's alignment.
    std::memcpy(&record, buffer.data() + i * sizeof record, sizeof record);
    // The name pointer points into buffer, so the string is copied out before buffer goes out of
    // scope.
    names.emplace_back(record.printer_name);
  }
  return names;
}

// The test scheduler stopped (SIGSTOP) while this lives: the kernel still takes connections to its
// socket, but nothing answers them.
class StoppedScheduler {
 public:
  // The result of kill is kept so the test can assert the stop really happened before it relies on
  // timeouts.
  explicit StoppedScheduler(pid_t pid) : pid_(pid) { stopped_ = kill(pid_, SIGSTOP) == 0; }
  // SIGCONT is sent even if the stop failed; continuing a process that is not stopped has no
  // effect.
  ~StoppedScheduler() { kill(pid_, SIGCONT); }
  StoppedScheduler(const StoppedScheduler&) = delete;
  StoppedScheduler& operator=(const StoppedScheduler&) = delete;
  bool stopped() const { return stopped_; }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

class CupsSpooler : public testing::SchedulerTest {
 protected:
  // Failures are reported with EXPECT, so the test goes on; the handle is returned as it is, which
  // may be null.
  Handle open(const std::string& queue) {
    Handle handle = nullptr;
    EXPECT_TRUE(spooler_.open_printer(to_utf16(queue).c_str(), &handle)) << spooler_.last_error();
    EXPECT_NE(handle, nullptr);
    return handle;
  }

  // The process-wide spooler under test, bound afresh for each test by the fixture.
  Spooler& spooler_ = system_spooler();
};

TEST_F(CupsSpooler, ListsTheQueuesAsLevelFourRecords) {
  std::uint32_t needed = 0, returned = 0;
  // A size query with no buffer must fail with the insufficient-buffer error and still report the
  // size.
  EXPECT_FALSE(spooler_.enum_printers(kFlags, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(spooler_.last_error(), error::kInsufficientBuffer);
  std::size_t expected = 0;
  for (const auto& queue : scheduler_.queues) {
    // Expected size: one PrinterInfo4 per queue, plus each name in UTF-16 with its terminating
    // zero. For example, a queue named "abc" adds sizeof(PrinterInfo4) + 8 bytes.
    expected += sizeof(PrinterInfo4) + (to_utf16(queue).size() + 1) * sizeof(char16_t);
  }
  EXPECT_EQ(needed, expected);

  // One byte short is still too small, and the size asked for stays the same.
  std::vector<std::byte> buffer(needed);
  std::uint32_t again = 0;
  EXPECT_FALSE(
      spooler_.enum_printers(kFlags, nullptr, 4, buffer.data(), needed - 1, &again, &returned));
  EXPECT_EQ(spooler_.last_error(), error::kInsufficientBuffer);
  EXPECT_EQ(again, needed);

  ASSERT_TRUE(
      spooler_.enum_printers(kFlags, nullptr, 4, buffer.data(), needed, &needed, &returned));
  ASSERT_EQ(returned, scheduler_.queues.size());
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < returned; ++i) {
    PrinterInfo4 record;
    std::memcpy(&record, buffer.data() + i * sizeof record, sizeof record);
    const auto* name = reinterpret_cast<const std::byte*>(record.printer_name);
    // Each name must lie after the record array and inside the buffer. So the layout is all
    // records first, then the strings.
    ASSERT_GE(name, buffer.data() + returned * sizeof record);
    ASSERT_LT(name, buffer.data() + buffer.size());
    // A null server name marks a local printer.
    EXPECT_EQ(record.server_name, nullptr);
    EXPECT_EQ(record.attributes, 0x40u);  // local
    names.push_back(to_utf8(record.printer_name).value());
  }
  // Only the set of names is checked, since the scheduler does not fix the order of the queues.
  EXPECT_THAT(names, UnorderedElementsAreArray(scheduler_.queues));
}

TEST_F(CupsSpooler, QueuesWhoseNamesAreNotUtf8AreLeftOut) {
  // The literal is split so that \xFF ends there. Otherwise the hex escape would also swallow the
  // hex digits A and d. 0xFF never occurs in valid UTF-8, so this name is ill-formed.
  ExtraQueue ill_formed(
      "Bozuk\xFF"
      "Ad",
      scheduler_.capture);
  ExtraQueue well_formed("Yedek_\xC3\x9Cnite", scheduler_.capture);  // Yedek_Ünite
  ASSERT_TRUE(ill_formed.added());
  ASSERT_TRUE(well_formed.added());
  std::vector<std::u16string> expected;
  // Only the well-formed extra queue joins the fixed queues. The ill-formed one must be dropped
  // from the listing without failing it.
  for (const auto& queue : scheduler_.queues) expected.push_back(to_utf16(queue));
  expected.push_back(u"Yedek_Ünite");
  EXPECT_THAT(listed_names(spooler_), UnorderedElementsAreArray(expected));
}

TEST_F(CupsSpooler, ListingOutsideTheContractFails) {
  // needed and returned start at 1 so the check on the empty listing at the end shows they were
  // reset to zero.
  std::uint32_t needed = 1, returned = 1;
  // Level 2 is rejected; only level 4 records are supported.
  EXPECT_FALSE(spooler_.enum_printers(kFlags, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(spooler_.last_error(), error::kInvalidLevel);
  // Any server name is refused; listing works only for the local scheduler.
  EXPECT_FALSE(spooler_.enum_printers(kFlags, u"sunucu", 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(spooler_.last_error(), error::kInvalidName);
  // With no enumeration flags nothing is selected, so the call succeeds with zero records and zero
  // bytes.
  EXPECT_TRUE(spooler_.enum_printers(0, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
}

TEST_F(CupsSpooler, PrintersThatCannotExistAreInvalidNames) {
  // One name per reason a name can be refused: no such queue, empty, a space, '/', '#', an
  // apostrophe, 128 characters, and a lone high surrogate that has no UTF-8 form.
  const std::u16string names[] = {u"Yok_Böyle_Yazıcı",
                                  u"",
                                  u"iki kelime",
                                  u"a/b",
                                  u"a#b",
                                  u"tırnak'",
                                  std::u16string(128, u'x'),
                                  std::u16string{u'a', 0xD800}};
  for (const auto& name : names) {
    // The handle starts non-null, so a failed open must be seen to clear it to nullptr.
    Handle handle = reinterpret_cast<Handle>(1);
    // Names are printed lossily, since the lone surrogate cannot be converted exactly.
    EXPECT_FALSE(spooler_.open_printer(name.c_str(), &handle)) << to_utf8_lossy(name);
    EXPECT_EQ(spooler_.last_error(), error::kInvalidPrinterName) << to_utf8_lossy(name);
    EXPECT_EQ(handle, nullptr);
  }
}

TEST_F(CupsSpooler, RawJobArrivesUnchanged) {
  const std::string queue = scheduler_.queues.front();
  // The inbox is set up before the job is sent so that it receives this job.
  testing::JobInbox inbox(scheduler_, queue);
  const auto bytes = payload(300000);

  Handle handle = open(queue);
  EXPECT_NE(spooler_.start_doc_printer(handle, 1, &kRawDocument), 0u) << spooler_.last_error();
  EXPECT_TRUE(spooler_.start_page_printer(handle));
  // written starts at 1 so the empty write below is seen to set it to 0.
  std::uint32_t written = 1;
  // A write of nothing writes nothing and leaves the document open.
  EXPECT_TRUE(spooler_.write_printer(handle, bytes.data(), 0, &written));
  EXPECT_EQ(written, 0u);
  for (std::size_t at = 0; at < bytes.size(); at += written) {
    // Chunks of 65537 bytes, one past 64 KiB. 300000 bytes become four full chunks (262148 bytes)
    // and a last one of 37852. The loop steps by written, which has just been asserted to equal
    // count.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - at, 65537));
    ASSERT_TRUE(spooler_.write_printer(handle, bytes.data() + at, count, &written));
    ASSERT_EQ(written, count);
  }
  EXPECT_TRUE(spooler_.end_page_printer(handle));
  EXPECT_TRUE(spooler_.end_doc_printer(handle)) << spooler_.last_error();
  EXPECT_TRUE(spooler_.close_printer(handle));

  const auto job = inbox.next();
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->title, "Vostane Etiket");
  // The RAW datatype must reach CUPS as the raw MIME type, so no filter changes the bytes.
  EXPECT_EQ(job->format, "application/vnd.cups-raw");
  EXPECT_TRUE(job->bytes == bytes) << "arrived " << job->bytes.size() << " bytes";
}

TEST_F(CupsSpooler, DocumentCallsOutOfOrderFail) {
  Handle handle = open(scheduler_.queues.front());
  std::uint32_t written = 0;
  // Before a document starts, writing, starting a page and ending a document all fail with the
  // same error.
  EXPECT_FALSE(spooler_.write_printer(handle, "x", 1, &written));
  EXPECT_EQ(spooler_.last_error(), error::kNoStartDoc);
  EXPECT_FALSE(spooler_.start_page_printer(handle));
  EXPECT_EQ(spooler_.last_error(), error::kNoStartDoc);
  EXPECT_FALSE(spooler_.end_doc_printer(handle));
  EXPECT_EQ(spooler_.last_error(), error::kNoStartDoc);

  // Each of the refused starts below returns job id 0 and opens no document; the successful start
  // afterwards proves it.
  EXPECT_EQ(spooler_.start_doc_printer(handle, 2, &kRawDocument), 0u);
  EXPECT_EQ(spooler_.last_error(), error::kInvalidLevel);
  const DocInfo1 drawing{u"Belge", nullptr, u"EMF"};
  EXPECT_EQ(spooler_.start_doc_printer(handle, 1, &drawing), 0u);
  EXPECT_EQ(spooler_.last_error(), error::kInvalidDatatype);
  // A document with an output file name is refused as not supported, even with the RAW datatype.
  const DocInfo1 to_file{u"Belge", u"cikti.prn", u"RAW"};
  EXPECT_EQ(spooler_.start_doc_printer(handle, 1, &to_file), 0u);
  EXPECT_EQ(spooler_.last_error(), error::kNotSupported);

  EXPECT_NE(spooler_.start_doc_printer(handle, 1, &kRawDocument), 0u);
  // A second start while a document is open fails, and the first document stays open until the
  // handle is closed.
  EXPECT_EQ(spooler_.start_doc_printer(handle, 1, &kRawDocument), 0u);
  EXPECT_EQ(spooler_.last_error(), error::kInvalidPrinterState);
  EXPECT_TRUE(spooler_.close_printer(handle));
}

TEST_F(CupsSpooler, ClosingWithTheDocumentOpenCancelsTheJob) {
  const std::string queue = scheduler_.queues.front();
  Handle handle = open(queue);
  // The value start_doc_printer returns is the CUPS job id, so it can be looked up with job_state.
  const auto job = static_cast<int>(spooler_.start_doc_printer(handle, 1, &kRawDocument));
  ASSERT_NE(job, 0);
  std::uint32_t written = 0;
  // Six bytes, the UTF-8 literal without its terminator. Writing them means a real job with data
  // is pending when the handle closes.
  ASSERT_TRUE(spooler_.write_printer(handle, "yarım", 6, &written));
  EXPECT_TRUE(spooler_.close_printer(handle));
  EXPECT_EQ(job_state(queue, job), IPP_JSTATE_CANCELED);
}

TEST_F(CupsSpooler, AbortCancelsTheJobAndTheHandleTakesTheNextOne) {
  const std::string queue = scheduler_.queues.front();
  testing::JobInbox inbox(scheduler_, queue);
  const auto bytes = payload(1000);
  Handle handle = open(queue);
  // Checks two things: the aborted job is cancelled, and the handle can start a fresh document
  // afterwards.
  const auto aborted = static_cast<int>(spooler_.start_doc_printer(handle, 1, &kRawDocument));
  ASSERT_NE(aborted, 0);
  ASSERT_TRUE(spooler_.start_page_printer(handle));
  std::uint32_t written = 0;
  ASSERT_TRUE(spooler_.write_printer(handle, bytes.data(), 500, &written));
  EXPECT_TRUE(spooler_.abort_printer(handle)) << spooler_.last_error();
  EXPECT_EQ(job_state(queue, aborted), IPP_JSTATE_CANCELED);
  // The document is over: nothing is left to end or abort.
  EXPECT_FALSE(spooler_.end_doc_printer(handle));
  EXPECT_EQ(spooler_.last_error(), error::kNoStartDoc);
  EXPECT_FALSE(spooler_.abort_printer(handle));
  EXPECT_EQ(spooler_.last_error(), error::kNoStartDoc);

  // The same handle prints the whole label next, and it is the only job that arrives.
  ASSERT_NE(spooler_.start_doc_printer(handle, 1, &kRawDocument), 0u) << spooler_.last_error();
  // No page is started for this document, so start_page_printer is not needed before writing.
  ASSERT_TRUE(spooler_.write_printer(handle, bytes.data(), 1000, &written));
  EXPECT_TRUE(spooler_.end_doc_printer(handle)) << spooler_.last_error();
  EXPECT_TRUE(spooler_.close_printer(handle));
  const auto job = inbox.next();
  ASSERT_TRUE(job.has_value());
  EXPECT_TRUE(job->bytes == bytes) << "arrived " << job->bytes.size() << " bytes";
  // No second job is waiting, so the 500 bytes written before the abort never reached the printer.
  EXPECT_EQ(inbox.waiting(), 0u);
}

TEST_F(CupsSpooler, ASchedulerThatStopsAnsweringTimesOutEachCall) {
  // The scheduler's process id comes from the environment, so SIGSTOP can be sent to it.
  const char* pid = std::getenv("VOSTANE_CUPS_PID");
  ASSERT_NE(pid, nullptr) << "tests/with-cups gives the scheduler's process id";
  const std::string queue = scheduler_.queues.front();
  Handle handle = open(queue);
  ASSERT_NE(spooler_.start_doc_printer(handle, 1, &kRawDocument), 0u) << spooler_.last_error();
  ASSERT_TRUE(spooler_.start_page_printer(handle));
  {
    // The scheduler is stopped only inside this block; leaving the block sends SIGCONT.
    StoppedScheduler stopped(static_cast<pid_t>(std::stol(pid)));
    ASSERT_TRUE(stopped.stopped());
    std::uint32_t needed = 1, returned = 1;
    EXPECT_FALSE(spooler_.enum_printers(kFlags, nullptr, 4, nullptr, 0, &needed, &returned));
    EXPECT_EQ(spooler_.last_error(), error::kTimeout);
    Handle other = nullptr;
    // Opening a handle needs an answer from the scheduler, so it times out too and leaves the
    // handle null.
    EXPECT_FALSE(spooler_.open_printer(to_utf16(queue).c_str(), &other));
    EXPECT_EQ(spooler_.last_error(), error::kTimeout);
    EXPECT_EQ(other, nullptr);
    // Writes are taken until the connection's buffers are full; then one times out.
    const std::vector<std::uint8_t> chunk(1 << 20, 0x55);
    std::uint32_t written = 0;
    bool ok = true;
    // Writes of 1 MiB each, at most 256 of them (256 MiB), until one fails. Earlier writes succeed
    // only while socket buffers absorb them.
    for (int i = 0; ok && i < 256; ++i) {
      ok = spooler_.write_printer(handle, chunk.data(), chunk.size(), &written);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(spooler_.last_error(), error::kTimeout);
    // The write that times out reports zero bytes written.
    EXPECT_EQ(written, 0u);
  }
  // Answering again, the scheduler takes the abort and new connections.
  EXPECT_TRUE(spooler_.abort_printer(handle)) << spooler_.last_error();
  EXPECT_TRUE(spooler_.close_printer(handle));
  EXPECT_TRUE(spooler_.close_printer(open(queue)));
}

TEST_F(CupsSpooler, QueueRefusingJobsFailsTheDocumentStart) {
  // The last queue is used, apart from the front queue that the other tests print to.
  const std::string queue = scheduler_.queues.back();
  ASSERT_EQ(queue_operation(IPP_OP_CUPS_REJECT_JOBS, queue), IPP_STATUS_OK);
  Handle handle = open(queue);
  EXPECT_EQ(spooler_.start_doc_printer(handle, 1, &kRawDocument), 0u);
  EXPECT_EQ(spooler_.last_error(), error::kInvalidPrinterState);
  EXPECT_TRUE(spooler_.close_printer(handle));
  // Jobs are accepted again so the queue is back to normal for later tests.
  EXPECT_EQ(queue_operation(IPP_OP_CUPS_ACCEPT_JOBS, queue), IPP_STATUS_OK);
}

TEST_F(CupsSpooler, HandlesThatAreNotOpenAreInvalid) {
  Handle handle = open(scheduler_.queues.front());
  // The handle was valid and is now closed; every call below uses it after close.
  ASSERT_TRUE(spooler_.close_printer(handle));
  std::uint32_t written = 0;
  const auto expect_invalid = [&](bool ok) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(spooler_.last_error(), error::kInvalidHandle);
  };
  expect_invalid(spooler_.close_printer(handle));
  expect_invalid(spooler_.start_doc_printer(handle, 1, &kRawDocument) != 0);
  expect_invalid(spooler_.start_page_printer(handle));
  expect_invalid(spooler_.write_printer(handle, "x", 1, &written));
  expect_invalid(spooler_.end_page_printer(handle));
  expect_invalid(spooler_.end_doc_printer(handle));
  expect_invalid(spooler_.abort_printer(handle));
  // A pointer that open_printer never returned is also rejected rather than used.
  expect_invalid(spooler_.close_printer(reinterpret_cast<Handle>(&written)));
}

TEST_F(CupsSpooler, WithoutASchedulerNothingIsListedAndNothingOpens) {
  // A socket path that does not exist, so every connection to the scheduler fails.
  cupsSetServer("/nonexistent/vostane-cups.sock");
  std::uint32_t needed = 1, returned = 1;
  EXPECT_FALSE(spooler_.enum_printers(kFlags, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(spooler_.last_error(), error::kServerUnavailable);
  // needed starts at 1, so this shows a failed listing resets it to 0.
  EXPECT_EQ(needed, 0u);
  Handle handle = nullptr;
  EXPECT_FALSE(spooler_.open_printer(to_utf16(scheduler_.queues.front()).c_str(), &handle));
  EXPECT_EQ(spooler_.last_error(), error::kServerUnavailable);
  // Passing nullptr restores the default server; the open and close that follow show the spooler
  // works again.
  cupsSetServer(nullptr);
  EXPECT_TRUE(spooler_.close_printer(open(scheduler_.queues.front())));
}

TEST_F(CupsSpooler, MessagesAreTheSystemTexts) {
  // The hresult form of the code gets the same CRLF-ended text as in error_messages_test.
  EXPECT_EQ(spooler_.system_message(0x80070709u), u"The printer name is invalid.\r\n");
  // An unknown code has no text instead of a generic message.
  EXPECT_EQ(spooler_.system_message(0x12345678u), std::nullopt);
}

}  // namespace
}  // namespace spooler
