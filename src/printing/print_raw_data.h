#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "printing/command_reply.h"
#include "spooler/spooler.h"

namespace printing {

// The page command print_raw_data: sends data unchanged to the printer named printer_name (trimmed
// of Unicode White_Space) as one document "Vostane Etiket" of data type "RAW" with one page,
// through the platform's spooler. Success, or one Turkish error text naming the step that failed.
// Every spooler handle it opens is closed before it returns. Synchronous.
CommandReply<void> print_raw_data(std::string printer_name, std::vector<std::uint8_t> data);

// The same through a given spooler. The bytes go to the spooler straight from data.
CommandReply<void> print_raw_data(spooler::Spooler& spooler, std::string_view printer_name,
                                  std::span<const std::uint8_t> data);

}  // namespace printing
