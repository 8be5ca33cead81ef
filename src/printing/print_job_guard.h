#pragma once

#include <cstdint>

#include "spooler/spooler.h"

namespace printing {

// The started document and page on a printer handle it does not own. Released, it ends what is
// still started: the page (EndPagePrinter), then the document (EndDocPrinter), ignoring both
// results. end_page(), end_document() and abort() clear their flags before they make the call, so
// a guard whose job went through, whose normal end failed or whose job was aborted makes no
// second call.
// Release it before the printer's PrinterHandleGuard.
class PrintJobGuard {
 public:
  // For a document that StartDocPrinter has just started.
  PrintJobGuard(spooler::Spooler& spooler, spooler::Handle printer)
      : spooler_(spooler), printer_(printer) {}
  ~PrintJobGuard();
  PrintJobGuard(const PrintJobGuard&) = delete;
  PrintJobGuard& operator=(const PrintJobGuard&) = delete;

  // StartPagePrinter has succeeded.
  void page_started() { page_started_ = 1; }
  // The normal ends; they return the call's result.
  bool end_page();
  bool end_document();
  // Deletes the job with whatever was written of it (AbortPrinter), ignoring the result: a
  // document whose data did not all reach the spooler must print nothing, so it is never ended.
  void abort();

 private:
  spooler::Spooler& spooler_;
  spooler::Handle printer_;
  std::uint8_t document_started_ = 1;
  std::uint8_t page_started_ = 0;
};

}  // namespace printing
