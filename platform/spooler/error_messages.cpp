/*
 * Maps Windows error codes to their system message texts through a constant table sorted by code.
 * The static_assert checks that order at build time, because the binary search in error_message
 * depends on it. A lookup unwraps the HRESULT form, needs an exact match and returns a copy of the
 * text.
 */
#include "spooler/error_messages.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "spooler/error_codes.h"

namespace spooler {
namespace {

// Sorted by code.
constexpr std::array<std::pair<ErrorCode, std::u16string_view>, 17> kMessages{{
    {error::kSuccess, u"The operation completed successfully."},
    {error::kAccessDenied, u"Access is denied."},
    {error::kInvalidHandle, u"The handle is invalid."},
    {error::kGenFailure, u"A device attached to the system is not functioning."},
    {error::kNotSupported, u"The request is not supported."},
    {error::kPrintCancelled, u"Your file waiting to be printed was deleted."},
    {error::kInvalidParameter, u"The parameter is incorrect."},
    {error::kInsufficientBuffer, u"The data area passed to a system call is too small."},
    {error::kInvalidName, u"The filename, directory name, or volume label syntax is incorrect."},
    {error::kInvalidLevel, u"The system call level is not correct."},
    {error::kBusy, u"The requested resource is in use."},
    {error::kTimeout, u"This operation returned because the timeout period expired."},
    {error::kServerUnavailable, u"The RPC server is unavailable."},
    {error::kInvalidPrinterName, u"The printer name is invalid."},
    {error::kInvalidDatatype, u"The specified datatype is invalid."},
    {error::kInvalidPrinterState, u"The state of the printer is invalid."},
    {error::kNoStartDoc, u"A StartDocPrinter call was not issued."},
}};

constexpr bool sorted_by_code() {
  // The codes must strictly increase, so a duplicated code also fails the assertion.
  for (std::size_t i = 1; i < kMessages.size(); ++i) {
    if (kMessages[i - 1].first >= kMessages[i].first) return false;
  }
  return true;
}
static_assert(sorted_by_code());

}  // namespace

std::optional<std::u16string> error_message(ErrorCode code) {
  // HRESULT_FROM_WIN32(e) = 0x80070000 | e: the same text as e.
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;
  // This is a binary search on the code field: 0x8007007A is first reduced to 122 and finds the
  // insufficient-buffer text.
  const auto it = std::ranges::lower_bound(kMessages, code, {},
                                           &std::pair<ErrorCode, std::u16string_view>::first);
  // An unlisted code such as 2 lands on the entry for 5, does not match, and gives nullopt.
  if (it == kMessages.end() || it->first != code) return std::nullopt;
  std::u16string text(it->second);
  text += u"\r\n";
  return text;
}

}  // namespace spooler
