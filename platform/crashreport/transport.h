// What the client hands its envelopes to.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "crashreport/envelope.h"

namespace crashreport {

struct TransportStats {
  std::uint64_t sent = 0;            // accepted by the service (2xx)
  std::uint64_t rejected = 0;        // answered with an error status: dropped, not retried
  std::uint64_t rate_limited = 0;    // dropped while their category was limited
  std::uint64_t queue_overflow = 0;  // dropped because the queue was full
  std::uint64_t network_error = 0;   // no answer: connection, TLS, time-out or shut down
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Queues an envelope without blocking. `spool_file`, when set, is the envelope's copy on disk:
  // the transport deletes it once the service has answered (or the envelope was rate-limited)
  // and keeps it when the envelope could not be delivered, for the next start.
  virtual void send(Envelope envelope, std::filesystem::path spool_file = {}) = 0;
  // Waits until everything queued has been handled, at most `timeout`. True when it has.
  virtual bool flush(std::chrono::milliseconds timeout) = 0;
  // Sends what is queued within `timeout`, then stops; returns within the time-out even when the
  // service does not answer. True when everything was handled.
  virtual bool shutdown(std::chrono::milliseconds timeout) = 0;
  virtual TransportStats stats() const { return {}; }
};

}  // namespace crashreport
