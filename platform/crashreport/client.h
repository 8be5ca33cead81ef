// The error-report client: turns captures into events, passes them through the before-send hook
// and hands them to its transport. Every method may be called from any thread.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "crashreport/event.h"
#include "crashreport/options.h"
#include "crashreport/spool.h"
#include "crashreport/transport.h"

namespace crashreport {

inline constexpr std::string_view kSdkName = "crashreport.native";
inline constexpr std::string_view kSdkVersion = "0.1.0";

class Client {
 public:
  // Fills the options' defaults, gathers the contexts, prepares the spool folder and starts the
  // transport (its thread). Without a DSN the client is disabled: it sends nothing, starts no
  // thread and captures return nullopt.
  static std::shared_ptr<Client> create(ClientOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool is_enabled() const;
  const ClientOptions& options() const { return options_; }
  // Empty when there is none (disabled, no home folder, or the folder was refused).
  const std::filesystem::path& spool_path() const { return spool_; }

  // Each returns the event's id, or nullopt when nothing will be sent (disabled, closed,
  // discarded by the before-send hook, or sampled out). Fatal events are also written to the
  // spool folder until the service has them.
  std::optional<std::string> capture_event(Event event);
  std::optional<std::string> capture_message(std::string message, Level level = Level::info,
                                             const void* trim_at = nullptr);
  // A panic: level fatal, exception and mechanism "panic", not handled, the message as value,
  // the capturing thread's stack.
  std::optional<std::string> capture_panic(std::string_view message, const void* trim_at = nullptr);
  // Another crash on this thread (an uncaught exception, ...): level fatal, not handled.
  std::optional<std::string> capture_crash(std::string type, std::string value,
                                           std::string mechanism, const void* trim_at = nullptr);
  // True when this thread's last panic had this message (its exception is already reported).
  bool reported_panic_on_this_thread(std::string_view message) const;

  // Kept in a ring of max_breadcrumbs, newest last, and attached to later events.
  void add_breadcrumb(Breadcrumb breadcrumb);

  // Waits at most `timeout` for queued envelopes. True when all were handled.
  bool flush(std::chrono::milliseconds timeout);
  // Sends what is queued within the time-out (default: shutdown_timeout) and disables the
  // client. Never waits longer, even when the service does not answer.
  bool close(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  TransportStats transport_stats() const;
  // What the fatal-signal handler writes about this run: release, environment, dist, contexts
  // and sdk, as one line of JSON.
  std::string crash_base_json() const;

 private:
  explicit Client(ClientOptions options);
  void fill(Event& event) const;
  // The before-send hook and sampling; nullopt: not sent.
  std::optional<Event> finish(Event event) const;
  std::optional<std::string> submit(Event event);
  void send_session(bool init, std::string_view status);
  bool written_by_this_run(const std::filesystem::path& name) const;

  ClientOptions options_;
  std::string dsn_text_;
  nlohmann::json contexts_;
  Sdk sdk_;
  std::filesystem::path spool_;
  std::unique_ptr<SpoolLock> spool_lock_;
  std::unique_ptr<Transport> transport_;

  mutable std::mutex mutex_;
  bool closing_ = false;
  bool closed_ = false;
  std::deque<Breadcrumb> breadcrumbs_;
  std::set<std::string> written_this_run_;  // spool files of this run's fatal events
  struct Session {
    std::string id;
    Clock::time_point started;
    unsigned errors = 0;
    bool crashed = false;
  };
  std::optional<Session> session_;
};

}  // namespace crashreport
