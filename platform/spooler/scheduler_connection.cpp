/*
 * Opens a libcups HTTP connection to the scheduler and bounds each wait on it. libcups calls
 * keep_waiting after every kWaitSlice of silence, and keep_waiting gives up once kSchedulerTimeout
 * has passed since the last start_waiting. The Link lives on the heap, so the pointer libcups
 * holds as callback data stays valid when the SchedulerConnection is moved. After a failed
 * exchange, failure() tells a timed-out wait from a status the scheduler answered with, and maps
 * that status to a Windows error code.
 */
#include "spooler/scheduler_connection.h"

#include "spooler/error_codes.h"

namespace spooler {
namespace {

// libcups wakes a waiting call this often (seconds) to let it check its time.
constexpr double kWaitSlice = 0.25;

}  // namespace

SchedulerConnection SchedulerConnection::open() {
  SchedulerConnection connection;
  // The last int argument is the connect limit in milliseconds, 5000 here, so reaching the
  // scheduler is bounded by the same limit as each later wait.
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              static_cast<int>(kSchedulerTimeout.count()), nullptr);
  if (http == nullptr) return connection;
  connection.link_ = std::make_unique<Link>();
  connection.link_->http = http;
  // The clock must be set before the callback is installed: a default `since` lies at the steady
  // clock's epoch, so the first wait would time out at once.
  connection.start_waiting();
  httpSetTimeout(http, kWaitSlice, keep_waiting, connection.link_.get());
  return connection;
}

SchedulerConnection::Link::~Link() {
  httpClose(http);
}

void SchedulerConnection::start_waiting() {
  if (!link_) return;
  link_->since = std::chrono::steady_clock::now();
  link_->timed_out = false;
}

// libcups's time-out callback, at each wait that passed kWaitSlice: 1 waits on, 0 gives up.
int SchedulerConnection::keep_waiting(http_t*, void* data) {
  auto* link = static_cast<Link*>(data);
  // With slices of 0.25 s and a 5000 ms limit, a silent scheduler wakes this callback about 20
  // times before it returns 0.
  if (std::chrono::steady_clock::now() - link->since < kSchedulerTimeout) return 1;
  link->timed_out = true;
  return 0;
}

ErrorCode SchedulerConnection::failure() const {
  // The flag is checked first, so an abandoned wait reports kTimeout whatever status cupsLastError
  // holds.
  if (link_ && link_->timed_out) return error::kTimeout;
  const ipp_status_t status = cupsLastError();
  // A failed call whose last status is still a success has no IPP cause to report, so it gets
  // kGenFailure.
  return ipp_ok(status) ? error::kGenFailure : from_ipp(status);
}

bool ipp_ok(ipp_status_t status) {
  // Success statuses run up to IPP_STATUS_OK_EVENTS_COMPLETE, and redirections and errors have
  // higher values.
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

ErrorCode from_ipp(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
      return error::kInvalidPrinterName;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
      return error::kInvalidPrinterState;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      return error::kAccessDenied;
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
      return error::kInvalidDatatype;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return error::kServerUnavailable;
    case IPP_STATUS_ERROR_TIMEOUT:
      return error::kTimeout;
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TEMPORARY:
      return error::kBusy;
    case IPP_STATUS_ERROR_JOB_CANCELED:
      return error::kPrintCancelled;
    // Any status not listed above, including the success statuses, maps to kGenFailure.
    default:
      return error::kGenFailure;
  }
}

}  // namespace spooler
