// The scripted spooler's own behaviour: the tests of the printing bridge rely on it.
#include "spooler/fake_spooler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "spooler/error_codes.h"

namespace spooler {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// With nothing scripted, every call of one complete print succeeds. The fake also records the call
// order, each call's arguments, and the document's bytes.
TEST(FakeSpooler, AnswersUnscriptedCallsWithSuccessAndRecordsThem) {
  FakeSpooler fake;
  Handle handle = nullptr;
  ASSERT_TRUE(fake.open_printer(u"Etiket", &handle));
  ASSERT_NE(handle, nullptr);
  const DocInfo1 info{u"Belge", nullptr, u"RAW"};
  EXPECT_NE(fake.start_doc_printer(handle, 1, &info), 0u);
  EXPECT_TRUE(fake.start_page_printer(handle));
  const std::uint8_t bytes[] = {0x00, 0xFF, 0x1B};
  // written starts at 99 so the check below shows the fake sets it to the byte count.
  std::uint32_t written = 99;
  EXPECT_TRUE(fake.write_printer(handle, bytes, 3, &written));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(fake.end_page_printer(handle));
  EXPECT_TRUE(fake.end_doc_printer(handle));
  EXPECT_TRUE(fake.close_printer(handle));

  EXPECT_THAT(fake.sequence(),
              ElementsAre(Call::open_printer, Call::start_doc_printer, Call::start_page_printer,
                          Call::write_printer, Call::end_page_printer, Call::end_doc_printer,
                          Call::close_printer));
  // calls() holds one record per call in sequence order: index 0 is the open, index 1 the document
  // start.
  EXPECT_EQ(fake.calls()[0].printer_name, u"Etiket");
  EXPECT_EQ(fake.calls()[1].doc_name, u"Belge");
  ASSERT_EQ(fake.documents().size(), 1u);
  EXPECT_THAT(fake.documents()[0].bytes, ElementsAre(0x00, 0xFF, 0x1B));
  EXPECT_TRUE(fake.documents()[0].ended);
  EXPECT_EQ(fake.opened(), 1);
  EXPECT_EQ(fake.closed(), 1);
  // opened and closed count calls, while open_handles counts handles still open; all three must
  // agree after a balanced run.
  EXPECT_EQ(fake.open_handles(), 0u);
  EXPECT_THAT(fake.misuse(), IsEmpty());
}

TEST(FakeSpooler, ScriptedOutcomesAreTakenInOrderPerCall) {
  FakeSpooler fake;
  // Outcomes are queued per kind of call and taken first in, first out. Once the queue for a call
  // is empty, that call goes back to succeeding.
  fake.script(Call::open_printer, Outcome::fail(error::kInvalidPrinterName));
  // This outcome succeeds yet gives a null handle, so callers can be tested against a spooler that
  // reports success without a handle.
  fake.script(Call::open_printer, {.null_handle = true});
  Handle handle = reinterpret_cast<Handle>(1);
  EXPECT_FALSE(fake.open_printer(u"a", &handle));
  EXPECT_EQ(fake.last_error(), error::kInvalidPrinterName);
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(fake.open_printer(u"a", &handle));
  EXPECT_EQ(handle, nullptr);
  // A successful call leaves last_error at 0.
  EXPECT_EQ(fake.last_error(), 0u);
  EXPECT_TRUE(fake.open_printer(u"a", &handle));
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(fake.open_handles(), 1u);
}

TEST(FakeSpooler, WritesCanBePartialOrEmpty) {
  FakeSpooler fake;
  // A successful write can report fewer bytes than were given; only that many are kept in the
  // document.
  fake.script(Call::write_printer, {.written = 2});
  // This outcome sets an error code but does not fail the call, so the write returns true with
  // zero bytes and last_error holds 1117.
  fake.script(Call::write_printer, {.error = 1117, .written = 0});
  Handle handle = nullptr;
  fake.open_printer(u"a", &handle);
  const DocInfo1 info{u"d", nullptr, u"RAW"};
  fake.start_doc_printer(handle, 1, &info);
  const char bytes[] = "abcdef";
  std::uint32_t written = 0;
  EXPECT_TRUE(fake.write_printer(handle, bytes, 6, &written));
  EXPECT_EQ(written, 2u);
  EXPECT_TRUE(fake.write_printer(handle, bytes + 2, 4, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(fake.last_error(), 1117u);
  // calls()[3] is the second write (open, start, write, write). Its offset of 2 equals the two
  // bytes the first write kept.
  EXPECT_EQ(fake.calls()[3].offset, 2u);
  EXPECT_THAT(fake.documents()[0].bytes, ElementsAre('a', 'b'));
}

TEST(FakeSpooler, AbortEndsTheDocumentWithoutPrintingIt) {
  // The same checks run once with a successful abort and once with a failing one.
  for (const Outcome& outcome : {Outcome{}, Outcome::fail(error::kInvalidHandle)}) {
    FakeSpooler fake;
    fake.script(Call::abort_printer, outcome);
    Handle handle = nullptr;
    fake.open_printer(u"a", &handle);
    const DocInfo1 info{u"d", nullptr, u"RAW"};
    fake.start_doc_printer(handle, 1, &info);
    fake.start_page_printer(handle);
    std::uint32_t written = 0;
    fake.write_printer(handle, "abc", 3, &written);
    EXPECT_EQ(fake.abort_printer(handle), outcome.ok);
    EXPECT_EQ(fake.last_error(), outcome.error);
    fake.close_printer(handle);

    ASSERT_EQ(fake.documents().size(), 1u);
    // Even a failed abort marks the document as aborted and not ended, and no document is left
    // open.
    EXPECT_TRUE(fake.documents()[0].aborted);
    EXPECT_FALSE(fake.documents()[0].ended);
    EXPECT_EQ(fake.sequence().back(), Call::close_printer);
    EXPECT_THAT(fake.misuse(), IsEmpty());  // closing after the abort leaves no document open

    // Nothing is left to abort or end.
    fake.open_printer(u"a", &handle);
    fake.abort_printer(handle);
    fake.end_doc_printer(handle);
    EXPECT_THAT(fake.misuse(),
                ElementsAre("AbortPrinter without a document", "EndDocPrinter without a document"));
  }
}

TEST(FakeSpooler, NotesCallsOnHandlesThatAreNotOpen) {
  FakeSpooler fake;
  Handle handle = nullptr;
  fake.open_printer(u"a", &handle);
  fake.close_printer(handle);
  fake.close_printer(handle);
  fake.end_doc_printer(handle);
  EXPECT_EQ(fake.closed(), 1);
  // The fake counts only the first close, so the repeated close does not change closed().
  EXPECT_EQ(fake.misuse().size(), 3u);  // second close, end of document twice over
}

TEST(FakeSpooler, ListsLevelFourRecordsAndAsksForMoreRoom) {
  FakeSpooler fake;
  // A nullopt entry becomes a record whose printer name is null and has no string.
  fake.printers = {u"ab", std::nullopt, u"c"};
  std::uint32_t needed = 0, returned = 7;
  EXPECT_FALSE(fake.enum_printers(kEnumLocal, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(fake.last_error(), error::kInsufficientBuffer);
  // Worked size: three records, plus "ab" with its terminator (3 UTF-16 units, 6 bytes) and "c"
  // with its terminator (4 bytes). The null name adds nothing.
  EXPECT_EQ(needed, 3 * sizeof(PrinterInfo4) + 6 + 4);
  // returned starts at 7, so this shows a failed size query resets it to 0.
  EXPECT_EQ(returned, 0u);

  // The buffer is aligned and zero-filled as the fake expects; the misuse list then stays empty.
  alignas(8) std::byte buffer[96] = {};
  ASSERT_TRUE(fake.enum_printers(kEnumLocal, nullptr, 4, buffer, needed, &needed, &returned));
  EXPECT_EQ(returned, 3u);
  PrinterInfo4 records[3];
  std::memcpy(records, buffer, sizeof records);
  EXPECT_EQ(std::u16string(records[0].printer_name), u"ab");
  EXPECT_EQ(records[1].printer_name, nullptr);
  EXPECT_EQ(std::u16string(records[2].printer_name), u"c");
  EXPECT_THAT(fake.misuse(), IsEmpty());

  // Only the first byte is 1, and that is enough for the fake to note a buffer that was not
  // zero-filled, even though the call still lists.
  alignas(8) std::byte dirty[96] = {std::byte{1}};
  fake.enum_printers(kEnumLocal, nullptr, 4, dirty, needed, &needed, &returned);
  EXPECT_THAT(fake.misuse(), ElementsAre("EnumPrinters buffer not zero-filled"));
}

}  // namespace
}  // namespace spooler
