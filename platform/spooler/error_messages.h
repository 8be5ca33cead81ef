// The system message table, for the spooler emulations: the texts Windows gives (English, default
// language) for the error codes in error_codes.h.
#pragma once

#include <optional>
#include <string>

#include "spooler/spooler.h"

namespace spooler {

// The message for code, ending in "\r\n" as the system stores it. A code in the HRESULT form of a
// Windows error (0x8007xxxx) has the text of the error. nullopt for any other code.
std::optional<std::u16string> error_message(ErrorCode code);

}  // namespace spooler
