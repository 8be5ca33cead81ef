// The Windows layer of the spooler, argument by argument: the program's own code over a recording
// stand-in of winspool (winspool_recorder.h). What Wine does not carry through to a printer (the
// data type, the defaults of OpenPrinterW, the message language) and failures Wine never gives
// are checked here on the calls themselves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "printing/list_system_printers.h"
#include "printing/print_raw_data.h"
#include "spooler/spooler.h"
#include "winspool_recorder.h"

namespace {

namespace recorder = winspool_recorder;
using recorder::Answer;
using recorder::Function;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr DWORD kEnumFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;  // 6
// The user's default language as FormatMessageW takes it; each message lookup is expected to pass
// this.
constexpr DWORD kDefaultLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

// Holds a NUL, 0xFF, ESC and CR LF, so any text handling of the data between the layer and
// WritePrinter would show in the recorded bytes.
const std::vector<std::uint8_t> kLabel = {'^', 'X', 'A', 0x00, 0xFF, 0x1B, '\r', '\n', '^', 'Z'};

class Win32Spooler : public ::testing::Test {
 protected:
  // Clears the recorder's script and log and the thread's last error, so no call or code from an
  // earlier test reaches this one's checks.
  void SetUp() override {
    recorder::reset();
    SetLastError(0);
  }

  spooler::Spooler& spooler_ = spooler::system_spooler();
};

TEST_F(Win32Spooler, PrintRawDataPassesEveryArgumentOfTheJob) {
  // The first WritePrinter reports only 3 of the 10 bytes taken, so print_raw_data must write the
  // remaining 7 in a second call.
  recorder::script(Function::WritePrinter, {.written = 3});  // the spooler takes part of it
  ASSERT_TRUE(printing::print_raw_data(spooler_, " Etiket_Yazıcı\n", kLabel).has_value());

  EXPECT_THAT(recorder::sequence(), ElementsAre(Function::OpenPrinterW, Function::StartDocPrinterW,
                                                Function::StartPagePrinter, Function::WritePrinter,
                                                Function::WritePrinter, Function::EndPagePrinter,
                                                Function::EndDocPrinter, Function::ClosePrinter));
  const auto& calls = recorder::calls();
  const HANDLE printer = recorder::printer_handle();

  // The name arrives with its leading space and trailing newline removed.
  EXPECT_EQ(calls[0].printer_name, u"Etiket_Yazıcı");
  EXPECT_FALSE(calls[0].handle_out_null);
  EXPECT_TRUE(calls[0].defaults_null) << "OpenPrinterW is given no defaults";

  EXPECT_EQ(calls[1].level, 1u);
  EXPECT_FALSE(calls[1].doc_info_null);
  EXPECT_EQ(calls[1].doc_name, u"Vostane Etiket");
  EXPECT_EQ(calls[1].output_file, std::nullopt);
  EXPECT_EQ(calls[1].datatype, u"RAW");

  // The second write starts at the first byte the spooler did not take.
  EXPECT_EQ(calls[3].data, kLabel.data());
  EXPECT_EQ(calls[3].count, kLabel.size());
  EXPECT_EQ(calls[4].data, kLabel.data() + 3);
  EXPECT_EQ(calls[4].count, kLabel.size() - 3);
  EXPECT_EQ(recorder::bytes_written(), kLabel);
  // calls[0] is OpenPrinterW, which receives no handle; every later call must use the handle it
  // returned.
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].handle, printer) << recorder::to_string(calls[i].function);
  }
}

TEST_F(Win32Spooler, WrittenCountIsTheSpoolersOwn) {
  // written starts at 12345 each time, so the check shows the layer stores the spooler's count, 0
  // included, rather than leaving it untouched or echoing the requested 100.
  for (const DWORD taken : {0u, 1u, 37u, 100u}) {
    recorder::script(Function::WritePrinter, {.written = taken});
    std::uint32_t written = 12345;
    EXPECT_TRUE(spooler_.write_printer(recorder::printer_handle(), kLabel.data(), 100, &written));
    EXPECT_EQ(written, taken);
  }
  // On failure the layer is expected to set written to 0.
  recorder::script(Function::WritePrinter, Answer::fail(ERROR_PRINT_CANCELLED));
  std::uint32_t written = 12345;
  EXPECT_FALSE(spooler_.write_printer(recorder::printer_handle(), kLabel.data(), 100, &written));
  EXPECT_EQ(written, 0u);
}

TEST_F(Win32Spooler, ListingAsksForTheSizeThenFetchesAtLevelFour) {
  // Names are given unsorted; the listing must return them in code-unit order, where uppercase "B"
  // sorts before "a".
  recorder::set_printers({u"b", u"B", u"a"});
  const auto listed = printing::list_system_printers(spooler_);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_THAT(*listed, ElementsAre("B", "a", "b"));

  const auto& calls = recorder::calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.function, Function::EnumPrintersW);
    EXPECT_EQ(call.flags, kEnumFlags);
    EXPECT_EQ(call.level, 4u);
    EXPECT_TRUE(call.name_null);
    EXPECT_FALSE(call.out_pointers_null);
  }
  // The first call is the size query with no buffer; the second passes a buffer of exactly the
  // reported size.
  EXPECT_TRUE(calls[0].buffer_null);
  EXPECT_EQ(calls[0].buffer_size, 0u);
  EXPECT_FALSE(calls[1].buffer_null);
  // Three PRINTER_INFO_4W records plus each one-letter name as UTF-16 with its terminator: 2
  // units, 4 bytes each.
  EXPECT_EQ(calls[1].buffer_size, 3 * sizeof(PRINTER_INFO_4W) + 3 * 4);
}

TEST_F(Win32Spooler, SizeQueryLeavesTheNeededSizeAndItsError) {
  recorder::set_printers({u"Ofis"});
  std::uint32_t needed = 0, returned = 9;
  EXPECT_FALSE(spooler_.enum_printers(kEnumFlags, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(spooler_.last_error(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // "Ofis" is 4 UTF-16 units plus a terminator, 10 bytes, after one PRINTER_INFO_4W.
  EXPECT_EQ(needed, sizeof(PRINTER_INFO_4W) + 10);
  // returned was preset to 9, so this proves the layer writes 0 on the failed query.
  EXPECT_EQ(returned, 0u);
}

// Each function failing with a code of its own: the layer reports the failure, and the code is
// still the thread's last error when the layer returns.
struct FailureRow {
  Function function;
  // Nonzero code the function is scripted to fail with, which the layer must leave as last_error.
  DWORD code;
};

// Lets gtest print a row by function name and code when a parameterised case fails.
void PrintTo(const FailureRow& row, std::ostream* out) {
  *out << recorder::to_string(row.function) << " failing with " << row.code;
}

class Win32SpoolerFailure : public Win32Spooler, public ::testing::WithParamInterface<FailureRow> {
 protected:
  // Calls the layer's function for row.function; false when it reports a failure.
  bool call(Function function) {
    const HANDLE printer = recorder::printer_handle();
    const spooler::DocInfo1 document{u"Vostane Etiket", nullptr, u"RAW"};
    std::uint32_t needed = 0, returned = 0, written = 0;
    // Aligned to 8 so PRINTER_INFO_4W records, which hold pointers, could be placed in it.
    alignas(8) std::byte buffer[256] = {};
    spooler::Handle opened = nullptr;
    // Exactly one layer call per row, with fixed valid arguments, so the only failure comes from
    // the script.
    switch (function) {
      case Function::EnumPrintersW:
        return spooler_.enum_printers(kEnumFlags, nullptr, 4, buffer, sizeof buffer, &needed,
                                      &returned);
      case Function::OpenPrinterW:
        return spooler_.open_printer(u"Etiket", &opened);
      case Function::StartDocPrinterW:
        return spooler_.start_doc_printer(printer, 1, &document) != 0;
      case Function::StartPagePrinter:
        return spooler_.start_page_printer(printer);
      case Function::WritePrinter:
        return spooler_.write_printer(printer, kLabel.data(), 10, &written);
      case Function::EndPagePrinter:
        return spooler_.end_page_printer(printer);
      case Function::EndDocPrinter:
        return spooler_.end_doc_printer(printer);
      case Function::AbortPrinter:
        return spooler_.abort_printer(printer);
      case Function::ClosePrinter:
        return spooler_.close_printer(printer);
      case Function::FormatMessageW:
        return spooler_.system_message(0x80070709u).has_value();
    }
    // Reached only for a value no case covers; true then fails the test's EXPECT_FALSE.
    return true;
  }
};

TEST_P(Win32SpoolerFailure, KeepsTheCodeTheFunctionLeft) {
  const FailureRow& row = GetParam();
  recorder::script(row.function, Answer::fail(row.code));
  EXPECT_FALSE(call(row.function));
  EXPECT_EQ(spooler_.last_error(), row.code);
  // Exactly one recorded call: the layer neither retries nor makes a further call that could
  // overwrite the code.
  ASSERT_EQ(recorder::calls().size(), 1u);
  EXPECT_EQ(recorder::calls()[0].function, row.function);
}

// Each row uses a different code, the last being the largest DWORD value, so a code taken from the
// wrong call would show; each test is named after its function.
INSTANTIATE_TEST_SUITE_P(EachFunction, Win32SpoolerFailure,
                         ::testing::Values(FailureRow{Function::EnumPrintersW, 1722},
                                           FailureRow{Function::OpenPrinterW, 1801},
                                           FailureRow{Function::StartDocPrinterW, 1804},
                                           FailureRow{Function::StartPagePrinter, 6},
                                           FailureRow{Function::WritePrinter, 1460},
                                           FailureRow{Function::EndPagePrinter, 31},
                                           FailureRow{Function::EndDocPrinter, 63},
                                           FailureRow{Function::AbortPrinter, 3003},
                                           FailureRow{Function::ClosePrinter, 0xFFFFFFFFu}),
                         [](const auto& info) { return recorder::to_string(info.param.function); });

TEST_F(Win32Spooler, FailingFetchIsReportedWithItsCode) {
  recorder::set_printers({u"Ofis"});
  // An empty answer leaves the size query to the recorder's printer list; only the second,
  // fetching call fails.
  recorder::script(Function::EnumPrintersW, {});
  recorder::script(Function::EnumPrintersW, Answer::fail(ERROR_ACCESS_DENIED));
  const auto listed = printing::list_system_printers(spooler_);
  ASSERT_FALSE(listed.has_value());
  // The message carries the decimal code of the fetch's failure, 5 for ERROR_ACCESS_DENIED.
  EXPECT_EQ(listed.error(), "Yazıcı listesi alınamadı. (Windows kodu: 5)");
}

TEST_F(Win32Spooler, FailedWriteAbortsTheJobAndKeepsTheWritesCode) {
  // The first write takes 4 of the 10 bytes and the second fails, so the job is aborted partway
  // through the data.
  recorder::script(Function::WritePrinter, {.written = 4});
  recorder::script(Function::WritePrinter, Answer::fail(ERROR_NOT_ENOUGH_MEMORY));
  // AbortPrinter fails too, yet the reported code stays 8, ERROR_NOT_ENOUGH_MEMORY from the write,
  // and ClosePrinter still runs.
  recorder::script(Function::AbortPrinter, Answer::fail(ERROR_INVALID_HANDLE));
  const auto result = printing::print_raw_data(spooler_, "Etiket", kLabel);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Yazıcıya veri yazılamadı. (Windows kodu: 8)");
  EXPECT_THAT(recorder::sequence(),
              ElementsAre(Function::OpenPrinterW, Function::StartDocPrinterW,
                          Function::StartPagePrinter, Function::WritePrinter,
                          Function::WritePrinter, Function::AbortPrinter, Function::ClosePrinter));
  // calls[5] is AbortPrinter, which must target the opened printer.
  EXPECT_EQ(recorder::calls()[5].handle, recorder::printer_handle());
}

TEST_F(Win32Spooler, MessagesComeFromTheSystemTableInTheDefaultLanguage) {
  recorder::set_message(0x80070709u, u"The printer name is invalid.\r\n");
  EXPECT_EQ(spooler_.system_message(0x80070709u), u"The printer name is invalid.\r\n");
  // An id with no registered message yields nullopt.
  EXPECT_EQ(spooler_.system_message(0x80070002u), std::nullopt);

  const auto& calls = recorder::calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.function, Function::FormatMessageW);
    EXPECT_EQ(call.format_flags,
              static_cast<DWORD>(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS));
    EXPECT_TRUE(call.source_null);
    EXPECT_EQ(call.language, kDefaultLanguage);
  }
  // The ids are passed unchanged, in the order the messages were asked for.
  EXPECT_EQ(calls[0].message_id, 0x80070709u);
  EXPECT_EQ(calls[1].message_id, 0x80070002u);
}

TEST_F(Win32Spooler, MissingPrinterIsShownWithTheSystemsMessage) {
  recorder::set_message(0x80070709u, u"The printer name is invalid.\r\n");
  recorder::script(Function::OpenPrinterW, Answer::fail(ERROR_INVALID_PRINTER_NAME));
  const auto result = printing::print_raw_data(spooler_, "Yok", kLabel);
  ASSERT_FALSE(result.has_value());
  // The system text appears with its trailing CR LF removed, followed by the id in hexadecimal.
  EXPECT_EQ(result.error(), "Yazıcı açılamadı: Yok (The printer name is invalid. (0x80070709))");
  // The message lookup is the only call after the failed open: no ClosePrinter for a printer that
  // never opened.
  EXPECT_THAT(recorder::sequence(), ElementsAre(Function::OpenPrinterW, Function::FormatMessageW));
  EXPECT_EQ(recorder::calls()[1].language, kDefaultLanguage);
}

}  // namespace
