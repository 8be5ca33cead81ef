/*
 * Turns the spooler's last error into error texts. One puts the decimal code after the caller's
 * context. The other gives the system message with the HRESULT in hex.
 */
#include "printing/windows_error_text.h"

#include <cstdio>

#include "spooler/utf16.h"

namespace printing {

std::string windows_error_text(spooler::Spooler& spooler, std::string_view context) {
  const spooler::ErrorCode code = spooler.last_error();
  std::string text(context);
  text += " (Windows kodu: ";
  text += std::to_string(code);
  text += ')';
  return text;
}

std::uint32_t hresult_from_win32(std::uint32_t code) {
  // For example, code 5 becomes 0x80070005, while 0 and codes with the top bit set stay unchanged.
  return static_cast<std::int32_t>(code) > 0 ? 0x80070000u | (code & 0xFFFFu) : code;
}

std::string windows_error_display(spooler::Spooler& spooler) {
  const std::uint32_t result = hresult_from_win32(spooler.last_error());
  // Eleven chars hold "0x", eight hex digits and the terminating NUL.
  char hex[11];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));

  std::u16string_view message;
  const auto stored = spooler.system_message(result);
  if (stored) {
    message = *stored;
    while (!message.empty() && (message.back() == u'\t' || message.back() == u'\r' ||
                                message.back() == u'\n' || message.back() == u' ')) {
      message.remove_suffix(1);
    }
  }
  if (message.empty()) return hex;
  return spooler::to_utf8_lossy(message) + " (" + hex + ")";
}

}  // namespace printing
