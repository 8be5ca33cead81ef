/*
 * Posts envelopes to the service from one worker thread, one request at a time, through a libcurl
 * multi handle. send() drops rate-limited items and queues the envelope under mutex_, then writes
 * to an eventfd so the worker's curl_multi_poll returns at once. flush() waits on idle_ until the
 * queue is empty and no request is in flight. shutdown() sets closing_ and a deadline and joins
 * the worker, which abandons what is left once the deadline passes. finish() feeds each answer
 * into limits_ and deletes the spool file of every envelope the service answered.
 */
#include "crashreport/http_transport.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "crashreport/signal_stack.h"
#include "crashreport/timestamp.h"

namespace crashreport {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kRequestTimeoutMs = 30'000;
// Of a shutdown's time-out, kept for what follows the last wait: abandoning the request,
// closing the connection, ending the thread.
constexpr std::chrono::milliseconds kCleanupReserve{50};

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Removes the items whose category is limited. True when nothing is left to send.
bool drop_limited(Envelope& envelope, const RateLimits& limits, SteadyClock::time_point now) {
  if (!limits.any_limited(now)) return false;
  std::erase_if(envelope.items, [&](const EnvelopeItem& item) {
    const auto category = category_of_item(item.type());
    return category && limits.is_limited(*category, now);
  });
  return envelope.items.empty();
}

// An empty path means there is no spool copy; errors from the removal are ignored.
void remove_file(const std::filesystem::path& path) {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Cuts blanks and tabs at both ends and CR/LF at the end, so " 60\r\n" after the colon of
// "Retry-After: 60\r\n" yields "60".
std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

}  // namespace

// libcurl keeps pointers into body, headers, error and this object itself, so a Request must
// outlive its easy handle's time in the multi handle.
struct HttpTransport::Request {
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, ListDeleter> headers;
  std::string body;
  std::filesystem::path spool_file;
  std::optional<std::string> retry_after;
  std::optional<std::string> rate_limits;
  char error[CURL_ERROR_SIZE] = {};

  // Called once per header line, status lines included; header names are compared after ASCII
  // lower-casing.
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {  // a new response (after an interim one): start over
      request->retry_after.reset();
      request->rate_limits.reset();
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string name(line.substr(0, colon));
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
      if (name == "retry-after") request->retry_after = trim(line.substr(colon + 1));
      if (name == "x-sentry-rate-limits") request->rate_limits = trim(line.substr(colon + 1));
    }
    return size * count;
  }
  static size_t on_body(char*, size_t size, size_t count, void*) { return size * count; }
};

// If eventfd fails, wake_fd_ stays negative and the worker wakes only on poll time-outs or socket
// activity.
HttpTransport::HttpTransport(HttpTransportSettings settings) : settings_(std::move(settings)) {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  worker_ = std::thread([this] { run(); });
}

HttpTransport::~HttpTransport() {
  // A zero time-out puts the deadline at now, so the worker abandons whatever is pending on its
  // next pass; the eventfd is closed only after the join.
  shutdown(std::chrono::milliseconds(0));
  if (wake_fd_ >= 0) close(wake_fd_);
}

void HttpTransport::wake() const {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = write(wake_fd_, &one, sizeof one);
}

void HttpTransport::log(const std::string& line) const {
  if (settings_.debug) std::fprintf(stderr, "[crashreport] %s\n", line.c_str());
}

void HttpTransport::send(Envelope envelope, std::filesystem::path spool_file) {
  {
    std::lock_guard lock(mutex_);
    // Once the worker has stopped, nothing would post the envelope, so it is counted as a network
    // error and its spool file is kept.
    if (stopped_) {
      ++stats_.network_error;
      return;
    }
    // Every item is rate-limited: the envelope is dropped for good, spool copy included.
    if (drop_limited(envelope, limits_, SteadyClock::now())) {
      ++stats_.rate_limited;
      remove_file(spool_file);
      return;
    }
    if (queue_.size() >= settings_.queue_capacity) {
      ++stats_.queue_overflow;
      return;  // a spool copy stays for the next start
    }
    queue_.push_back(Queued{std::move(envelope), std::move(spool_file)});
  }
  wake();
}

bool HttpTransport::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // stopped_ ends the wait early, yet the result is true only if all work was really handled.
  idle_.wait_for(lock, timeout, [&] { return (queue_.empty() && !busy_) || stopped_; });
  return queue_.empty() && !busy_;
}

bool HttpTransport::shutdown(std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(mutex_);
    if (!worker_.joinable()) return !abandoned_;
    // Example: a 2000 ms time-out reserves min(200, 50) = 50 ms, so the worker gives up at 1950
    // ms; a 300 ms time-out reserves 30 ms.
    const auto reserve = std::min<std::chrono::milliseconds>(timeout / 10, kCleanupReserve);
    const auto deadline = SteadyClock::now() + timeout - reserve;
    // A repeated call while closing can only bring the deadline forward.
    deadline_ = closing_ ? std::min(deadline_, deadline) : deadline;
    closing_ = true;
  }
  wake();
  worker_.join();
  std::lock_guard lock(mutex_);
  return !abandoned_;
}

TransportStats HttpTransport::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

// No HTTP status (a curl error or no answer) is a network error and keeps the spool file. Any
// status, even a rejection, removes the file, so the envelope is not resent at the next start.
void HttpTransport::finish(Request& request, int curl_code) {
  long status = 0;
  curl_easy_getinfo(request.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  std::lock_guard lock(mutex_);
  if (curl_code != CURLE_OK || status == 0) {
    ++stats_.network_error;  // keep the spool copy: it may go through next time
    log(std::string("not delivered: ") +
        (request.error[0] ? request.error : curl_easy_strerror(static_cast<CURLcode>(curl_code))));
    return;
  }
  limits_.update(status, request.retry_after, request.rate_limits, SteadyClock::now());
  if (status >= 200 && status < 300) {
    ++stats_.sent;
  } else {
    ++stats_.rejected;
  }
  log("the service answered " + std::to_string(status));
  remove_file(request.spool_file);
}

void HttpTransport::run() {
  pthread_setname_np(pthread_self(), "crash-transport");
  use_signal_stack_on_this_thread();
  global_init();
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  // busy_ is still true here, so a flush() called during on_start also waits for the backlog that
  // on_start queues.
  if (settings_.on_start) settings_.on_start(*this);

  std::unique_ptr<Request> current;
  while (true) {
    std::optional<Queued> next;
    int timeout_ms = 60'000;
    {
      std::lock_guard lock(mutex_);
      const auto now = SteadyClock::now();
      if (closing_ && now >= deadline_) {
        // Out of time: what is left is abandoned; spool copies stay for the next start.
        stats_.network_error += queue_.size() + (current ? 1 : 0);
        // abandoned_ stays set once true, so later shutdown() calls also return false.
        abandoned_ = abandoned_ || current || !queue_.empty();
        if (current) log("shut down before the service answered");
        queue_.clear();
        busy_ = false;
        stopped_ = true;
        idle_.notify_all();
        break;
      }
      if (!current) {
        while (!queue_.empty() && !next) {
          Queued item = std::move(queue_.front());
          queue_.pop_front();
          // Checked again because an answer received since queueing may have set a limit.
          if (drop_limited(item.envelope, limits_, now)) {
            ++stats_.rate_limited;
            remove_file(item.spool_file);
            continue;
          }
          next = std::move(item);
        }
        // busy_ stays true until this request finishes and the queue is found empty, which is what
        // flush() waits for.
        busy_ = next.has_value();
        if (!busy_) {
          idle_.notify_all();
          if (closing_) {
            stopped_ = true;
            break;
          }
        }
      }
      if (current || next) timeout_ms = 1000;
      if (closing_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now).count();
        // Example: 320.4 ms left rounds up to 321 and is capped by the 1000 or 60000 ms wait; zero
        // or less becomes 1, so the next pass reaches the deadline check.
        timeout_ms = static_cast<int>(std::clamp<long long>(left, 1, timeout_ms));
      }
    }

    if (next) {
      auto request = std::make_unique<Request>();
      request->easy.reset(curl_easy_init());
      request->spool_file = std::move(next->spool_file);
      next->envelope.header["sent_at"] = rfc3339(Clock::now());
      // POSTFIELDS does not copy, so body must stay unchanged until the transfer ends.
      request->body = next->envelope.serialize();
      CURL* easy = request->easy.get();
      curl_slist* headers = nullptr;
      // The empty Expect: header stops libcurl from waiting for a 100-continue answer before
      // sending the body.
      for (const std::string& header :
           {std::string("Content-Type: application/x-sentry-envelope"),
            "X-Sentry-Auth: " + settings_.auth_header, std::string("Expect:")}) {
        headers = curl_slist_append(headers, header.c_str());
      }
      request->headers.reset(headers);
      if (easy == nullptr || headers == nullptr || multi == nullptr) {
        std::lock_guard lock(mutex_);
        ++stats_.network_error;
        continue;
      }
      curl_easy_setopt(easy, CURLOPT_URL, settings_.url.c_str());
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request->body.size()));
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.user_agent.c_str());
      // An empty string makes libcurl ignore the proxy environment variables, so nullopt means a
      // direct connection.
      curl_easy_setopt(easy, CURLOPT_PROXY, settings_.proxy ? settings_.proxy->c_str() : "");
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
      if (settings_.ca_certs) curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.ca_certs->c_str());
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      // Lets clean-up skip waiting for a resolver thread, so an abandoned request does not delay
      // the end of the thread.
      curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs);
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Request::on_header);
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::on_body);
      curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error);
      curl_multi_add_handle(multi.get(), easy);
      current = std::move(request);
    }

    if (current) {
      int running = 0;
      curl_multi_perform(multi.get(), &running);
      int left = 0;
      bool done = false;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == current->easy.get()) {
          finish(*current, message->data.result);
          done = true;
        }
      }
      if (done) {
        curl_multi_remove_handle(multi.get(), current->easy.get());
        current.reset();
        continue;
      }
    }

    curl_waitfd wait{.fd = wake_fd_, .events = CURL_WAIT_POLLIN, .revents = 0};
    // Sleeps until socket activity, a wake on the eventfd, or timeout_ms.
    curl_multi_poll(multi.get(), &wait, wake_fd_ >= 0 ? 1 : 0, timeout_ms, nullptr);
    std::uint64_t drained = 0;
    // Resets the eventfd counter so the next poll blocks again; on an empty counter the
    // non-blocking read just fails.
    [[maybe_unused]] auto read_bytes = read(wake_fd_, &drained, sizeof drained);
  }
  // An abandoned request is detached here, before its easy handle and then the multi handle are
  // cleaned up.
  if (current) curl_multi_remove_handle(multi.get(), current->easy.get());
}

}  // namespace crashreport
