/*
 * Checks print_raw_data against a FakeSpooler that records each call, takes scripted outcomes, and
 * tracks handles and documents. A whole job opens the printer, starts a RAW document and one page,
 * writes until every byte is taken, ends the page and the document, and closes. Rows of
 * PrintRawDataFailure fix which call fails, the error text, and exactly which clean-up calls
 * follow. expect_nothing_left_open then checks that handles are closed and no document is left
 * half printed. Further tests cover name trimming and validation before any spooler call, partial
 * writes, and failures during clean-up or close.
 */
#include "printing/print_raw_data.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "spooler/fake_spooler.h"

namespace printing {
namespace {

using spooler::Call;
using spooler::FakeSpooler;
using spooler::Outcome;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The label holds NUL, 0xFF, ESC and CR LF, so converting the data as text or measuring it as a C
// string would change what is written.
const std::vector<std::uint8_t> kLabel = {'^',  'X',  'A', 0x00, 0xFF, 0x1B,
                                          '\r', '\n', '^', 'X',  'Z'};

const std::vector<Call> kWholeJob = {
    Call::open_printer,     Call::start_doc_printer, Call::start_page_printer, Call::write_printer,
    Call::end_page_printer, Call::end_doc_printer,   Call::close_printer};

// What a failed write leads to: abort instead of ending the page and document, then close.
const std::vector<Call> kAbortedJob = {Call::open_printer,       Call::start_doc_printer,
                                       Call::start_page_printer, Call::write_printer,
                                       Call::abort_printer,      Call::close_printer};

// Every handle opened was closed, and the spooler was used by its rules. Every document is over,
// and none that prints holds part of the label: it was ended whole or empty, or aborted.
void expect_nothing_left_open(const FakeSpooler& fake, std::size_t label_size) {
  EXPECT_EQ(fake.open_handles(), 0u);
  EXPECT_EQ(fake.opened(), fake.closed());
  EXPECT_THAT(fake.misuse(), IsEmpty());
  for (const auto& document : fake.documents()) {
    EXPECT_TRUE(document.over());
    if (document.aborted) {
      EXPECT_FALSE(document.ended);
      continue;
    }
    EXPECT_EQ(document.pages_started, document.pages_ended);
    // An ended document must be empty or hold the whole label; aborted ones are skipped above, as
    // their byte count can be partial.
    EXPECT_TRUE(document.byte_count == 0 || document.byte_count == label_size)
        << "a document of " << document.byte_count << " of " << label_size << " bytes prints";
  }
}

TEST(PrintRawData, SpoolsOneRawDocumentOfOnePageAndClosesThePrinter) {
  FakeSpooler fake;
  ASSERT_TRUE(print_raw_data(fake, "Etiket_Yazıcı", kLabel).has_value());

  EXPECT_THAT(fake.sequence(), ElementsAreArray(kWholeJob));
  EXPECT_EQ(fake.calls()[0].printer_name, u"Etiket_Yazıcı");
  const auto& start = fake.calls()[1];
  EXPECT_EQ(start.level, 1u);
  EXPECT_EQ(start.doc_name, u"Vostane Etiket");
  EXPECT_EQ(start.datatype, u"RAW");
  EXPECT_TRUE(start.output_file_null);
  ASSERT_EQ(fake.documents().size(), 1u);
  EXPECT_EQ(fake.documents()[0].pages_started, 1);
  EXPECT_EQ(fake.documents()[0].bytes, kLabel);
  for (const auto& call : fake.calls()) {
    if (call.call != Call::open_printer) {
      EXPECT_EQ(call.handle, fake.calls()[0].handle);
    }
  }
  expect_nothing_left_open(fake, kLabel.size());
}

// One row per way a job can fail: the text, and the calls made up to the failure and after it.
// The failing call may first be answered by earlier outcomes (partial writes before the failed
// one).
struct FailureRow {
  std::string label;
  Call failing;
  Outcome outcome;
  std::string text;
  std::vector<Call> calls;
  std::vector<Outcome> earlier{};
};

void PrintTo(const FailureRow& row, std::ostream* out) {
  *out << row.label;
}

class PrintRawDataFailure : public ::testing::TestWithParam<FailureRow> {
 protected:
  // Runs the row; with failing_cleanup, every call after the failure fails too, with a code of
  // its own.
  void run(bool failing_cleanup) {
    const FailureRow& row = GetParam();
    FakeSpooler fake;
    // Texts for two codes in the form the errors show them: 1801 and 1460 sit in the low bits as
    // 0x709 and 0x5B4.
    fake.messages[0x80070709u] = u"The printer name is invalid.\r\n";
    fake.messages[0x800705B4u] = u"This operation returned because the timeout period expired.\r\n";
    for (const Outcome& outcome : row.earlier) fake.script(row.failing, outcome);
    fake.script(row.failing, row.outcome);
    // find_end takes the last occurrence. This matters for rows with several write_printer calls,
    // where the earlier ones are partial writes that succeed and only the last one fails.
    const auto failed_at = std::ranges::find_end(row.calls, std::vector{row.failing}).begin();
    ASSERT_NE(failed_at, row.calls.end());
    for (auto call = failed_at + 1; failing_cleanup && call != row.calls.end(); ++call) {
      // 7000 plus the call's enum value gives each clean-up failure a code of its own, so the
      // error can be checked to carry only the first failure's code.
      fake.script(*call, Outcome::fail(7000 + static_cast<int>(*call)));
    }

    // The leading space and trailing tab are trimmed, so the error texts show the name as Etiket.
    const auto result = print_raw_data(fake, " Etiket\t", kLabel);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), row.text);
    EXPECT_THAT(fake.sequence(), ElementsAreArray(row.calls));
    expect_nothing_left_open(fake, kLabel.size());
  }
};

TEST_P(PrintRawDataFailure, ReportsTheStepAndReleasesWhatWasReached) {
  run(false);
}

// The results of the clean-up calls are not tested, and the code shown is the one the failing
// call left.
TEST_P(PrintRawDataFailure, ReportsTheFirstFailureWhenTheCleanUpFailsToo) {
  run(true);
}

// A failed open is followed by no call, a failed StartDocPrinter by close only, and a failed
// StartPagePrinter by EndDocPrinter and close. A failed or empty write is followed by abort and
// close, and a failed EndPagePrinter or EndDocPrinter by the rest of the whole job. Open failures
// name the trimmed printer, plus the code and its message when there is a code. In the partial
// rows, 5 and then 1 of the 11 label bytes are written before the failing write.
INSTANTIATE_TEST_SUITE_P(
    Steps, PrintRawDataFailure,
    ::testing::Values(
        FailureRow{"OpenPrinter fails",
                   Call::open_printer,
                   Outcome::fail(1801),
                   "Yazıcı açılamadı: Etiket (The printer name is invalid. (0x80070709))",
                   {Call::open_printer}},
        FailureRow{"OpenPrinter gives no handle",
                   Call::open_printer,
                   {.null_handle = true},
                   "Yazıcı açılamadı: Etiket",
                   {Call::open_printer}},
        FailureRow{"StartDocPrinter fails",
                   Call::start_doc_printer,
                   Outcome::fail(1804),
                   "Yazdırma işi başlatılamadı. (Windows kodu: 1804)",
                   {Call::open_printer, Call::start_doc_printer, Call::close_printer}},
        FailureRow{"StartPagePrinter fails",
                   Call::start_page_printer,
                   Outcome::fail(6),
                   "Yazdırma sayfası başlatılamadı. (Windows kodu: 6)",
                   {Call::open_printer, Call::start_doc_printer, Call::start_page_printer,
                    Call::end_doc_printer, Call::close_printer}},
        FailureRow{"OpenPrinter times out",
                   Call::open_printer,
                   Outcome::fail(1460),
                   "Yazıcı açılamadı: Etiket (This operation returned because the timeout period "
                   "expired. (0x800705B4))",
                   {Call::open_printer}},
        // A failed write aborts the job: ending it would print the part already written.
        FailureRow{"WritePrinter fails", Call::write_printer, Outcome::fail(1722),
                   "Yazıcıya veri yazılamadı. (Windows kodu: 1722)", kAbortedJob},
        FailureRow{"WritePrinter writes nothing",
                   Call::write_printer,
                   {.error = 1117, .written = 0},
                   "Yazıcıya veri yazılamadı. (Windows kodu: 1117)",
                   kAbortedJob},
        FailureRow{"Partial writes then a failed write",
                   Call::write_printer,
                   Outcome::fail(1722),
                   "Yazıcıya veri yazılamadı. (Windows kodu: 1722)",
                   {Call::open_printer, Call::start_doc_printer, Call::start_page_printer,
                    Call::write_printer, Call::write_printer, Call::write_printer,
                    Call::abort_printer, Call::close_printer},
                   {{.written = 5}, {.written = 1}}},
        FailureRow{
            "Partial write then a write of nothing",
            Call::write_printer,
            {.error = 0, .written = 0},
            "Yazıcıya veri yazılamadı. (Windows kodu: 0)",
            {Call::open_printer, Call::start_doc_printer, Call::start_page_printer,
             Call::write_printer, Call::write_printer, Call::abort_printer, Call::close_printer},
            {{.written = 4}}},
        FailureRow{
            "Partial write then a timeout",
            Call::write_printer,
            Outcome::fail(1460),
            "Yazıcıya veri yazılamadı. (Windows kodu: 1460)",
            {Call::open_printer, Call::start_doc_printer, Call::start_page_printer,
             Call::write_printer, Call::write_printer, Call::abort_printer, Call::close_printer},
            {{.written = 10}}},
        FailureRow{"EndPagePrinter fails", Call::end_page_printer, Outcome::fail(31),
                   "Yazdırma sayfası bitirilemedi. (Windows kodu: 31)", kWholeJob},
        // EndDocPrinter is called once: the guard does not end the document again.
        FailureRow{"EndDocPrinter fails", Call::end_doc_printer, Outcome::fail(4294967295u),
                   "Yazdırma işi bitirilemedi. (Windows kodu: 4294967295)", kWholeJob}),
    [](const auto& info) {
      std::string name = info.param.label;
      // Only spaces are replaced, since these labels hold nothing but letters and spaces.
      std::ranges::replace(name, ' ', '_');
      return name;
    });

TEST(PrintRawData, RefusesABlankNameOrNoDataBeforeAnySpoolerCall) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> data;
    std::string text;
  };
  // Whitespace covers Unicode White_Space characters beyond ASCII, such as U+0085, U+00A0 and
  // U+3000.
  const Case cases[] = {
      {"", kLabel, "Yazıcı adı boş."},
      {" \t\r\n\v\f\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000", kLabel,
       "Yazıcı adı boş."},
      {"  ", {}, "Yazıcı adı boş."},  // the name is tested first
      {"Etiket", {}, "Yazdırılacak veri boş."},
  };
  for (const auto& c : cases) {
    FakeSpooler fake;
    const auto result = print_raw_data(fake, c.name, c.data);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.text);
    // No spooler call is made for any of these, not even OpenPrinter.
    EXPECT_THAT(fake.calls(), IsEmpty());
  }
}

TEST(PrintRawData, OpensAndShowsTheTrimmedName) {
  FakeSpooler fake;
  fake.script(Call::open_printer, Outcome::fail(1801));
  // U+3000 and the space before, and CR LF and U+00A0 after, are trimmed; the inner space stays.
  const auto result = print_raw_data(fake, "\u3000 Kargo Yazıcısı\r\n\u00A0", kLabel);
  ASSERT_FALSE(result.has_value());
  // No message for the code: the display is the code alone.
  EXPECT_EQ(result.error(), "Yazıcı açılamadı: Kargo Yazıcısı (0x80070709)");
  EXPECT_EQ(fake.calls()[0].printer_name, u"Kargo Yazıcısı");

  // Characters that are not White_Space stay: zero width space, byte order mark.
  FakeSpooler other;
  ASSERT_TRUE(print_raw_data(other, "\u200BA\uFEFF", kLabel).has_value());
  EXPECT_EQ(other.calls()[0].printer_name, u"\u200BA\uFEFF");
}

TEST(PrintRawData, PartialWritesContinueFromTheFirstUnwrittenByte) {
  FakeSpooler fake;
  // The first three writes take 3, 1 and 5 bytes; the fourth is unscripted and takes all that
  // remains.
  for (std::uint32_t count : {3u, 1u, 5u}) fake.script(Call::write_printer, {.written = count});
  std::vector<std::uint8_t> data(20);
  // Values 250 to 269 wrap past 255 to 0, so neighbouring bytes differ and a write from a wrong
  // offset would show in the bytes.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(250 + i);

  ASSERT_TRUE(print_raw_data(fake, "Etiket", data).has_value());
  using Write = std::pair<std::size_t, std::uint32_t>;  // offset, count
  std::vector<Write> writes;
  for (const auto& call : fake.calls()) {
    if (call.call == Call::write_printer) writes.emplace_back(call.offset, call.count);
  }
  // Each write starts at the total written so far (0, 3, 3+1=4, 4+5=9), with 20 minus that as its
  // count.
  EXPECT_THAT(writes, ElementsAre(Write{0, 20}, Write{3, 17}, Write{4, 16}, Write{9, 11}));
  EXPECT_EQ(fake.documents()[0].bytes, data);
  expect_nothing_left_open(fake, data.size());
}

TEST(PrintRawData, EndDocPrinterFailingIsReportedOnceAndNotRetried) {
  FakeSpooler fake;
  fake.script(Call::end_doc_printer, Outcome::fail(63));
  const auto result = print_raw_data(fake, "Etiket", kLabel);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Yazdırma işi bitirilemedi. (Windows kodu: 63)");
  // One EndPagePrinter comes before it, clean-up adds no second EndDocPrinter, and the handle is
  // still closed.
  EXPECT_EQ(std::ranges::count(fake.sequence(), Call::end_doc_printer), 1);
  EXPECT_EQ(std::ranges::count(fake.sequence(), Call::end_page_printer), 1);
  EXPECT_EQ(fake.sequence().back(), Call::close_printer);
}

TEST(PrintRawData, ClosingFailureIsIgnored) {
  FakeSpooler fake;
  fake.script(Call::close_printer, Outcome::fail(6));
  EXPECT_TRUE(print_raw_data(fake, "Etiket", kLabel).has_value());
  // A failed close does not change the result, and close is not tried again.
  EXPECT_EQ(fake.closed(), 1);
}

TEST(PrintRawData, NameHoldingANulIsNotOpened) {
  // The spooler would read the name only up to the NUL, and open another printer.
  FakeSpooler fake;
  // The 11-byte length keeps the NUL and Etiket; without it the string constructor would stop at
  // Ofis.
  const auto result = print_raw_data(fake, std::string("Ofis\0Etiket", 11), kLabel);
  ASSERT_FALSE(result.has_value());
  // The error shows the whole name, NUL included.
  EXPECT_EQ(result.error(), "Yazıcı açılamadı: " + std::string("Ofis\0Etiket", 11));
  EXPECT_THAT(fake.calls(), IsEmpty());
}

TEST(PrintRawData, IllFormedNameIsOpenedAndShownWithReplacementCharacters) {
  FakeSpooler fake;
  fake.script(Call::open_printer, Outcome::fail(1801));
  // 0xFF is not valid UTF-8 and becomes U+FFFD, both in the name opened and in the error text.
  const auto result = print_raw_data(fake, "Ofis\xFF", kLabel);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Yazıcı açılamadı: Ofis\uFFFD (0x80070709)");
  EXPECT_EQ(fake.calls()[0].printer_name, u"Ofis\uFFFD");
}

}  // namespace
}  // namespace printing
