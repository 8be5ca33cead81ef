/*
 * Pins the English system texts that error_message returns for spooler error codes. Each text ends
 * with a CRLF line break. A code's hresult form maps to the same text as the plain code. Every
 * code the emulations report has a non-empty sentence, and unknown codes give std::nullopt.
 */
#include "spooler/error_messages.h"

#include <gtest/gtest.h>

#include "spooler/error_codes.h"

namespace spooler {
namespace {

TEST(ErrorMessages, StoredWithTheSystemsLineBreak) {
  EXPECT_EQ(error_message(error::kInvalidPrinterName), u"The printer name is invalid.\r\n");
  EXPECT_EQ(error_message(error::kInsufficientBuffer),
            u"The data area passed to a system call is too small.\r\n");
  EXPECT_EQ(error_message(error::kSuccess), u"The operation completed successfully.\r\n");
}

TEST(ErrorMessages, HresultFormHasTheTextOfItsError) {
  // Both the plain code and its hresult form must give the same text.
  EXPECT_EQ(error_message(0x80070709u), error_message(error::kInvalidPrinterName));
  EXPECT_EQ(error_message(0x800706BAu), error_message(error::kServerUnavailable));
}

TEST(ErrorMessages, EveryCodeTheEmulationsLeaveHasAText) {
  for (ErrorCode code :
       {error::kAccessDenied, error::kInvalidHandle, error::kGenFailure, error::kNotSupported,
        error::kPrintCancelled, error::kInvalidParameter, error::kInvalidName, error::kInvalidLevel,
        error::kBusy, error::kTimeout, error::kServerUnavailable, error::kInvalidDatatype,
        error::kInvalidPrinterState, error::kNoStartDoc}) {
    const auto message = error_message(code);
    ASSERT_TRUE(message.has_value()) << code;
    EXPECT_GT(message->size(), 2u) << code;
    // Each text must be a full sentence ending in a period followed by CRLF, like the texts above.
    EXPECT_TRUE(message->ends_with(u".\r\n")) << code;
  }
}

TEST(ErrorMessages, UnknownCodesHaveNone) {
  // 0x80070001u + 0x10000u sums to 0x80080001, whose upper half differs from the 0x8007 of the
  // hresult cases above. So a wrong prefix is not mapped to a text, even when the low half looks
  // valid.
  for (ErrorCode code : {1u, 1802u, 0x80070001u + 0x10000u, 0x8000FFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(error_message(code), std::nullopt) << std::hex << code;
  }
}

}  // namespace
}  // namespace spooler
