/*
 * Collects errors, panics, crashes and session status and sends them as envelopes through a
 * transport. The constructor merges environment defaults into the options, prepares an optional
 * spool folder, starts a session, and sets up either a caller-supplied transport or an HTTP
 * transport that also works through the backlog of spooled reports. Every capture passes through
 * submit, which counts the event toward the session, fills in defaults with fill, applies
 * before_send and sampling in finish, writes fatal events to the spool, and passes the envelope to
 * the transport. mutex_ guards the session, the breadcrumbs, the closing flags and this run's
 * spool names; close sends the final session once and shuts the transport down within a single
 * deadline.
 */
#include "crashreport/client.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "crashreport/contexts.h"
#include "crashreport/debug_images.h"
#include "crashreport/envelope.h"
#include "crashreport/event_id.h"
#include "crashreport/http_transport.h"
#include "crashreport/stacktrace.h"

namespace crashreport {
namespace {

// The message of this thread's last panic: its exception, if it ends the thread uncaught, is
// not reported a second time.
thread_local std::string last_panic;

// A plain function pointer for getenv, passed to with_environment_defaults, spool_folder and
// choose_proxy.
const char* process_getenv(const char* name) {
  return std::getenv(name);
}

std::string thread_name() {
  char name[32] = {};
  // Any failure gives an empty name.
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
  return name;
}

std::string host_name() {
  char name[256] = {};
  // Passing one byte less than the buffer keeps the last byte zero, so the name stays terminated
  // even when truncated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool sampled(float rate) {
  if (rate >= 1.0f) return true;
  if (rate <= 0.0f) return false;
  // One generator per thread, so concurrent captures share no state and need no lock.
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(generator) < rate;
}

// Attaches the event's images to the frames of every exception and thread that has a stack trace;
// entries without one are left alone.
void assign_all(Event& event) {
  const auto& images = images_of(event);
  for (auto& exception : event.exceptions) {
    if (exception.stacktrace) assign_images(exception.stacktrace->frames, images);
  }
  for (auto& thread : event.threads) {
    if (thread.stacktrace) assign_images(thread.stacktrace->frames, images);
  }
}

}  // namespace

std::shared_ptr<Client> Client::create(ClientOptions options) {
  return std::shared_ptr<Client>(new Client(std::move(options)));
}

// Without a DSN the constructor returns early and transport_ stays null, so is_enabled is false
// and submit drops every event.
Client::Client(ClientOptions options)
    : options_(with_environment_defaults(std::move(options), &process_getenv)) {
  if (!options_.dsn) return;
  dsn_text_ = options_.dsn->text();
  sdk_ =
      Sdk{.name = std::string(kSdkName), .version = std::string(kSdkVersion), .integrations = {}};
  // The integrations list and the contexts are built once and reused by fill for every event and
  // by crash_base_json.
  if (options_.default_integrations) {
    sdk_.integrations = {"panic", "contexts", "debug-images", "attach-stacktrace",
                         "process-stacktrace"};
    contexts_ =
        default_contexts(options_.release.value_or(""), Clock::now(), options_.send_default_pii);
  }
  spool_ = spool_folder(options_, &process_getenv);
  // When the spool cannot be prepared its path is cleared, so fatal events are not written to disk
  // and no backlog is loaded; the reason is printed only in debug mode.
  if (!spool_.empty()) {
    if (auto ready = prepare_spool_folder(spool_); !ready) {
      if (options_.debug)
        std::fprintf(stderr, "[crashreport] no spool: %s\n", ready.error().c_str());
      spool_.clear();
    } else {
      spool_lock_ = std::make_unique<SpoolLock>(spool_);
    }
  }
  // A session exists only when automatic tracking is on and a release is set; otherwise
  // send_session does nothing.
  if (options_.auto_session_tracking && options_.release) {
    session_ =
        Session{.id = new_event_id(), .started = Clock::now(), .errors = 0, .crashed = false};
  }

  // Last: the transport thread starts on the backlog at once and uses the members above. The
  // backlog (reading the folder, deleting what is beyond the limits, reading each report) is
  // the transport thread's work, so that start-up does not wait on the disk. Reports of this
  // run are sent by this run and left out of it.
  const bool owns_backlog = spool_lock_ && spool_lock_->held();
  // The backlog runs only when the spool lock is held. Files named in written_this_run_ are
  // skipped, and each older report goes through finish again, so before_send and sampling can
  // still drop it.
  auto load_backlog = [this](Transport& transport) {
    const auto reports = list_backlog(
        spool_, [this](const std::filesystem::path& name) { return written_by_this_run(name); });
    if (reports.empty()) return;
    send_backlog(spool_, reports, transport, [this](Event event) -> std::optional<Envelope> {
      auto kept = finish(std::move(event));
      if (!kept) return std::nullopt;
      return event_envelope(*kept, dsn_text_);
    });
  };
  if (options_.transport) {
    // A custom transport gets its backlog right here on the constructing thread, whereas the HTTP
    // transport gets it through on_start.
    transport_ = options_.transport(options_);
    if (owns_backlog && transport_) load_backlog(*transport_);
  } else {
    // The same name/version string serves as the client in the auth header and as the user agent.
    const auto client = std::string(kSdkName) + "/" + std::string(kSdkVersion);
    HttpTransportSettings settings{
        .url = options_.dsn->envelope_url(),
        .auth_header = options_.dsn->auth_header(client),
        .user_agent = client,
        .proxy = choose_proxy(options_.dsn->scheme, options_.dsn->host, options_.http_proxy,
                              options_.https_proxy, &process_getenv),
        .ca_certs = options_.ca_certs,
        .queue_capacity = options_.queue_capacity,
        .debug = options_.debug,
        .on_start = {}};
    if (owns_backlog) settings.on_start = std::move(load_backlog);
    transport_ = std::make_unique<HttpTransport>(std::move(settings));
  }
  // The initial session update; with no session it does nothing.
  send_session(true, "ok");
}

Client::~Client() {
  // A zero timeout means destruction does not wait for the queue; if close already ran, closing_
  // turns this call into a no-op.
  close(std::chrono::milliseconds(0));
}

bool Client::is_enabled() const {
  std::lock_guard lock(mutex_);
  return transport_ != nullptr && !closed_;
}

// Only fields the caller left empty are filled, so explicit values win; contexts are added per
// type only when absent, and breadcrumbs are copied under the lock only when the event has none.
void Client::fill(Event& event) const {
  if (event.event_id.empty()) event.event_id = new_event_id();
  if (!event.timestamp) event.timestamp = Clock::now();
  if (!event.release) event.release = options_.release;
  if (!event.environment) event.environment = options_.environment;
  if (!event.dist) event.dist = options_.dist;
  if (!event.sdk) event.sdk = sdk_;
  if (options_.default_integrations) {
    for (const auto& [type, context] : contexts_.items()) {
      if (!event.contexts.contains(type)) event.contexts[type] = context;
    }
    if (event.debug_images.empty() && !event.modules) event.modules = loaded_modules();
    assign_all(event);
  }
  if (options_.send_default_pii && !event.server_name) event.server_name = host_name();
  if (event.breadcrumbs.empty()) {
    std::lock_guard lock(mutex_);
    event.breadcrumbs.assign(breadcrumbs_.begin(), breadcrumbs_.end());
  }
}

// before_send runs before the sampling draw, so the callback also sees events that sampling then
// drops.
std::optional<Event> Client::finish(Event event) const {
  if (options_.before_send && *options_.before_send) {
    auto kept = (*options_.before_send)(std::move(event));
    if (!kept) return std::nullopt;
    event = std::move(*kept);
  }
  if (!sampled(options_.sample_rate)) return std::nullopt;
  return event;
}

std::optional<std::string> Client::submit(Event event) {
  {
    std::lock_guard lock(mutex_);
    // The session is counted before fill and finish, so an event later dropped by before_send or
    // sampling still marks the session as errored or crashed.
    if (closed_ || !transport_) return std::nullopt;
    if (session_ && event.level == Level::fatal) {
      session_->crashed = true;
      ++session_->errors;
    } else if (session_ && event.level == Level::error) {
      ++session_->errors;
    }
  }
  fill(event);
  auto kept = finish(std::move(event));
  if (!kept) return std::nullopt;
  std::string id = kept->event_id;
  Envelope envelope = event_envelope(*kept, dsn_text_);
  std::filesystem::path spool_file;
  // Only fatal events are written to the spool, and only when one exists; other events go to the
  // transport with an empty path.
  if (kept->level == Level::fatal && !spool_.empty()) {
    std::string name = id + ".envelope";
    {
      std::lock_guard lock(mutex_);
      written_this_run_.insert(name);  // before the file exists: the backlog never sees it
    }
    spool_file = write_spool_file(spool_, name, envelope.serialize());
  }
  transport_->send(std::move(envelope), std::move(spool_file));
  return id;
}

std::optional<std::string> Client::capture_event(Event event) {
  return submit(std::move(event));
}

[[gnu::noinline]] std::optional<std::string> Client::capture_message(std::string message,
                                                                     Level level,
                                                                     const void* trim_at) {
  // The return address of this noinline frame is its caller's address, which trims the stack trace
  // when trim_backtraces is set.
  if (trim_at == nullptr) trim_at = __builtin_return_address(0);
  Event event;
  event.level = level;
  event.message = std::move(message);
  // The calling thread's stack trace is attached only when both attach_stacktrace and the default
  // integrations are on.
  if (options_.attach_stacktrace && options_.default_integrations) {
    event.threads.push_back(
        Thread{.id = static_cast<std::uint64_t>(gettid()),
               .name = thread_name(),
               .current = true,
               .crashed = false,
               .stacktrace = current_stacktrace(options_.trim_backtraces ? trim_at : nullptr)});
  }
  return submit(std::move(event));
}

[[gnu::noinline]] std::optional<std::string> Client::capture_panic(std::string_view message,
                                                                   const void* trim_at) {
  if (trim_at == nullptr) trim_at = __builtin_return_address(0);
  // Records the message in the thread-local last_panic before reporting, so
  // reported_panic_on_this_thread can recognise it later.
  last_panic = message;
  // Passes on the address it already resolved, so capture_crash does not replace it with the
  // address of capture_panic.
  return capture_crash("panic", std::string(message), "panic", trim_at);
}

[[gnu::noinline]] std::optional<std::string> Client::capture_crash(std::string type,
                                                                   std::string value,
                                                                   std::string mechanism,
                                                                   const void* trim_at) {
  if (trim_at == nullptr) trim_at = __builtin_return_address(0);
  const auto thread_id = static_cast<std::uint64_t>(gettid());
  Event event;
  event.level = Level::fatal;
  Exception exception{.type = std::move(type),
                      .value = std::move(value),
                      .mechanism = Mechanism{.type = std::move(mechanism),
                                             .handled = false,
                                             .synthetic = false,
                                             .signal_number = std::nullopt,
                                             .signal_name = std::nullopt},
                      .thread_id = thread_id,
                      .stacktrace = std::nullopt};
  // The stack trace comes only with the default integrations; the crashed thread entry below is
  // always added, without a trace.
  if (options_.default_integrations) {
    exception.stacktrace = current_stacktrace(options_.trim_backtraces ? trim_at : nullptr);
  }
  event.exceptions.push_back(std::move(exception));
  event.threads.push_back(Thread{.id = thread_id,
                                 .name = thread_name(),
                                 .current = true,
                                 .crashed = true,
                                 .stacktrace = std::nullopt});
  return submit(std::move(event));
}

bool Client::reported_panic_on_this_thread(std::string_view message) const {
  // Only the current thread's last panic is compared, and an empty record never matches.
  return !last_panic.empty() && last_panic == message;
}

void Client::add_breadcrumb(Breadcrumb breadcrumb) {
  std::lock_guard lock(mutex_);
  // A limit of 0 keeps nothing; otherwise the oldest entries are dropped, so with a limit of 3 a
  // fourth breadcrumb removes the first.
  if (options_.max_breadcrumbs == 0) return;
  breadcrumbs_.push_back(std::move(breadcrumb));
  while (breadcrumbs_.size() > options_.max_breadcrumbs) breadcrumbs_.pop_front();
}

bool Client::flush(std::chrono::milliseconds timeout) {
  // With no transport nothing can be pending, and that counts as success.
  return transport_ ? transport_->flush(timeout) : true;
}

bool Client::written_by_this_run(const std::filesystem::path& name) const {
  std::lock_guard lock(mutex_);
  // The backlog filter calls this on the transport thread, so the set is read under the lock.
  return written_this_run_.contains(name.string());
}

bool Client::close(std::optional<std::chrono::milliseconds> timeout) {
  // The time-out bounds the whole of closing, not only the wait for the transport.
  const auto deadline =
      std::chrono::steady_clock::now() + timeout.value_or(options_.shutdown_timeout);
  bool crashed = false;
  {
    std::lock_guard lock(mutex_);
    // Only the first call proceeds; later calls, including the one from the destructor, return
    // true without sending another session.
    if (closing_) return true;
    closing_ = true;
    crashed = session_ && session_->crashed;
  }
  send_session(false, crashed ? "crashed" : "exited");
  {
    std::lock_guard lock(mutex_);
    // From this point submit turns events away.
    closed_ = true;
  }
  if (!transport_) return true;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // The remainder is clamped at zero: a 2,000 ms budget with 300 ms already spent leaves 1,700 ms,
  // and an overrun gives 0.
  return transport_->shutdown(std::max(left, std::chrono::milliseconds(0)));
}

TransportStats Client::transport_stats() const {
  // With no transport the stats are default-constructed.
  return transport_ ? transport_->stats() : TransportStats{};
}

// Release, environment and dist are added only when the options set them.
std::string Client::crash_base_json() const {
  nlohmann::json base = {
      {"contexts", contexts_},
      {"sdk",
       {{"name", sdk_.name}, {"version", sdk_.version}, {"integrations", sdk_.integrations}}}};
  if (options_.release) base["release"] = *options_.release;
  if (options_.environment) base["environment"] = *options_.environment;
  if (options_.dist) base["dist"] = *options_.dist;
  return dump_json(base);
}

void Client::send_session(bool init, std::string_view status) {
  if (!transport_) return;
  std::optional<Session> session;
  {
    std::lock_guard lock(mutex_);
    // The session is copied under the lock and the payload is built without holding it.
    session = session_;
  }
  if (!session) return;
  const auto now = Clock::now();
  nlohmann::json payload = {{"sid", session->id},
                            {"init", init},
                            {"started", rfc3339(session->started)},
                            {"timestamp", rfc3339(now)},
                            {"status", status},
                            {"errors", session->errors},
                            {"attrs",
                             {{"release", options_.release.value_or("")},
                              {"environment", options_.environment.value_or("production")}}}};
  if (!init) {
    // Only the final update carries a duration, in seconds since the session started.
    payload["duration"] = std::chrono::duration<double>(now - session->started).count();
  }
  Envelope envelope;
  envelope.header["sdk"] = {{"name", sdk_.name}, {"version", sdk_.version}};
  envelope.items.push_back(
      EnvelopeItem{.header = {{"type", "session"}}, .payload = dump_json(payload)});
  transport_->send(std::move(envelope));
}

}  // namespace crashreport
