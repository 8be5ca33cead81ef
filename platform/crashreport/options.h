// Settings of the error-report client, with its defaults.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "crashreport/dsn.h"
#include "crashreport/event.h"
#include "crashreport/proxy.h"
#include "crashreport/transport.h"

namespace crashreport {

struct ClientOptions;

// Sees every event before it is sent; returning nullopt discards it. Called on the thread that
// captures the event, so it must be safe to call from any thread.
using BeforeSend = std::function<std::optional<Event>(Event)>;
using TransportFactory = std::function<std::unique_ptr<Transport>(const ClientOptions&)>;

struct ClientOptions {
  // Where events go. Unset: SENTRY_DSN from the environment; without one the client is disabled
  // and sends nothing.
  std::optional<Dsn> dsn;
  // Unset: SENTRY_RELEASE.
  std::optional<std::string> release;
  // Unset: SENTRY_ENVIRONMENT, else "production".
  std::optional<std::string> environment;
  std::optional<std::string> dist;
  // Share of error events sent (1.0: every one).
  float sample_rate = 1.0f;
  // Share of performance transactions; this client records none, so it only travels along.
  float traces_sample_rate = 0.0f;
  std::shared_ptr<const BeforeSend> before_send;
  std::size_t max_breadcrumbs = 100;
  // The longest wait for queued reports when the client is closed.
  std::chrono::milliseconds shutdown_timeout{2000};
  // Client diagnostics on standard error.
  bool debug = false;
  // Personal data added by the client itself (the host name as server_name and device name).
  bool send_default_pii = false;
  // A stack trace on plain messages too.
  bool attach_stacktrace = false;
  // The default integrations: "panic", "contexts", "debug-images", "attach-stacktrace",
  // "process-stacktrace". Off: events carry no contexts, modules or stack, and crash handlers
  // are not installed.
  bool default_integrations = true;
  // Release-health sessions: one session per run, ended when the client closes.
  bool auto_session_tracking = false;
  // Frames of the client itself are cut from captured stacks.
  bool trim_backtraces = true;
  // Outgoing proxies. Unset: from the standard environment variables (see proxy.h).
  std::optional<std::string> http_proxy;
  std::optional<std::string> https_proxy;
  // Certificate authorities for https, in place of the system's (PEM file).
  std::optional<std::filesystem::path> ca_certs;
  // Envelopes waiting for the transport thread; more are dropped and counted.
  std::size_t queue_capacity = 30;
  // Folder for crash reports written by the fatal-signal handler and for fatal events not yet
  // delivered; sent at the next start. Unset: $XDG_CACHE_HOME/NAME/crash-reports, or
  // $HOME/.cache/NAME/crash-reports, NAME being the release's name part (before "@").
  std::optional<std::filesystem::path> spool_path;
  // Unset: the HTTP transport.
  TransportFactory transport;
};

// The options with the environment's fall-backs filled in (only for settings left unset). An
// invalid SENTRY_DSN leaves the client disabled.
ClientOptions with_environment_defaults(ClientOptions options, const GetEnv& getenv);

// The spool folder these options name (empty when no home can be found).
std::filesystem::path spool_folder(const ClientOptions& options, const GetEnv& getenv);

}  // namespace crashreport
