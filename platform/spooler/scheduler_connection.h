// A connection to the CUPS scheduler whose every wait is bounded, for the spooler over CUPS.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <memory>

#include "spooler/spooler.h"

namespace spooler {

// How long one call may wait on the scheduler without it answering or taking more data. The
// spooler calls run on the caller's thread (the window's, for the page commands): this is how long
// a scheduler that accepts connections and stops answering can hold it per call. libcups alone
// waits a minute for each answer.
inline constexpr std::chrono::milliseconds kSchedulerTimeout{5000};

class SchedulerConnection {
 public:
  // No connection.
  SchedulerConnection() = default;
  // A new connection to the scheduler (cupsServer()); none when it cannot be reached within
  // kSchedulerTimeout.
  static SchedulerConnection open();

  http_t* get() const { return link_ ? link_->http : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  void close() { link_.reset(); }

  // Starts the clock of a call, or restarts it after the call made progress: the call's next
  // waits give up once kSchedulerTimeout has passed since.
  void start_waiting();

  // The Windows error code of the exchange that just failed on this connection: ERROR_TIMEOUT when
  // the scheduler did not answer in time, else the code of the status it answered with.
  ErrorCode failure() const;

 private:
  struct Link {
    http_t* http = nullptr;
    std::chrono::steady_clock::time_point since{};
    bool timed_out = false;
    ~Link();
  };
  static int keep_waiting(http_t* http, void* link);

  std::unique_ptr<Link> link_;
};

// The Windows error code for a scheduler's IPP status.
ErrorCode from_ipp(ipp_status_t status);

// The status is a success.
bool ipp_ok(ipp_status_t status);

}  // namespace spooler
