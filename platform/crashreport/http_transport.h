// The HTTP transport: one background thread posts envelopes with libcurl.
//
// The queue is bounded (an envelope that does not fit is dropped and counted). Rate limits from
// the service's answers are honoured before queueing and again before sending. shutdown() never
// waits longer than its time-out: the thread polls with the deadline and abandons a request that
// the service does not answer in time, a little before the deadline, so that its clean-up fits
// inside the time-out too.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "crashreport/rate_limits.h"
#include "crashreport/transport.h"

namespace crashreport {

struct HttpTransportSettings {
  std::string url;          // the envelope endpoint
  std::string auth_header;  // X-Sentry-Auth
  std::string user_agent;
  std::optional<std::string> proxy;  // nullopt: direct, whatever the environment says
  std::optional<std::filesystem::path> ca_certs;
  std::size_t queue_capacity = 30;
  bool debug = false;  // one line per envelope on standard error
  // Runs first on the transport thread (the client loads the spool's backlog there).
  std::function<void(Transport& self)> on_start;
};

class HttpTransport final : public Transport {
 public:
  explicit HttpTransport(HttpTransportSettings settings);
  ~HttpTransport() override;
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  void send(Envelope envelope, std::filesystem::path spool_file = {}) override;
  bool flush(std::chrono::milliseconds timeout) override;
  bool shutdown(std::chrono::milliseconds timeout) override;
  TransportStats stats() const override;

 private:
  struct Queued {
    Envelope envelope;
    std::filesystem::path spool_file;
  };
  struct Request;

  void run();
  void wake() const;
  void finish(Request& request, int curl_code);
  void log(const std::string& line) const;

  HttpTransportSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Queued> queue_;
  bool busy_ = true;  // until the thread has looked at the queue (and run on_start)
  bool closing_ = false;
  bool stopped_ = false;
  bool abandoned_ = false;  // shut down with envelopes not handled
  std::chrono::steady_clock::time_point deadline_;
  RateLimits limits_;
  TransportStats stats_;
  int wake_fd_ = -1;
  std::thread worker_;
};

}  // namespace crashreport
