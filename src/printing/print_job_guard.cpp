/*
 * Implements the job guard's ends. The destructor reads the flags that end_page, end_document and
 * abort clear first, so it repeats none of those calls.
 */
#include "printing/print_job_guard.h"

namespace printing {

PrintJobGuard::~PrintJobGuard() {
  if (page_started_) spooler_.end_page_printer(printer_);
  if (document_started_) spooler_.end_doc_printer(printer_);
}

bool PrintJobGuard::end_page() {
  page_started_ = 0;
  return spooler_.end_page_printer(printer_);
}

bool PrintJobGuard::end_document() {
  document_started_ = 0;
  return spooler_.end_doc_printer(printer_);
}

void PrintJobGuard::abort() {
  page_started_ = 0;
  document_started_ = 0;
  spooler_.abort_printer(printer_);
}

}  // namespace printing
