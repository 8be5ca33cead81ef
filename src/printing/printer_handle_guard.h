#pragma once

#include "spooler/spooler.h"

namespace printing {

// Owns one open printer handle and closes it (ClosePrinter) when released; a failure to close is
// ignored.
class PrinterHandleGuard {
 public:
  PrinterHandleGuard(spooler::Spooler& spooler, spooler::Handle handle)
      : spooler_(spooler), handle_(handle) {}
  ~PrinterHandleGuard() { spooler_.close_printer(handle_); }
  PrinterHandleGuard(const PrinterHandleGuard&) = delete;
  PrinterHandleGuard& operator=(const PrinterHandleGuard&) = delete;

  spooler::Handle get() const { return handle_; }

 private:
  spooler::Spooler& spooler_;
  spooler::Handle handle_;
};

}  // namespace printing
