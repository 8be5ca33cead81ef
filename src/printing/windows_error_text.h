// Error texts of the spooler steps, with the Windows error code the failing call left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "spooler/spooler.h"

namespace printing {

// context + " (Windows kodu: " + the calling thread's last error, unsigned decimal + ")".
// The last error is read first, so call this right after the failing spooler call.
std::string windows_error_text(spooler::Spooler& spooler, std::string_view context);

// HRESULT_FROM_WIN32: a positive code (as a signed 32-bit number) becomes 0x80070000 with its low
// 16 bits; any other code stays as it is.
std::uint32_t hresult_from_win32(std::uint32_t code);

// The display of the last error, used when a printer cannot be opened: the system's message for the
// HRESULT form h of the code, trimmed of trailing tabs, line breaks and blanks, then " (0x" and h
// as eight upper-case hexadecimal digits and ")"; only "0x" and the digits when the system has no
// message. Reads the last error first, like windows_error_text.
std::string windows_error_display(spooler::Spooler& spooler);

}  // namespace printing
