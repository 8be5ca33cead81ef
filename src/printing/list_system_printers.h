#pragma once

#include <string>
#include <vector>

#include "printing/command_reply.h"
#include "spooler/spooler.h"

namespace printing {

// The page command list_system_printers: the names of the installed printers and the user's printer
// connections, as the platform's spooler gives them, sorted by their UTF-8 bytes and without
// duplicates; names that are missing, ill-formed or only white space are left out. Success with the
// list (possibly empty), or one Turkish error text. Synchronous.
CommandReply<std::vector<std::string>> list_system_printers();

// The same through a given spooler.
CommandReply<std::vector<std::string>> list_system_printers(spooler::Spooler& spooler);

}  // namespace printing
