/*
 * Keeps one process-wide client pointer behind a mutex, in a heap object that is never freed. The
 * free capture functions fetch that client, call into it, and turn any exception into nullopt,
 * false or nothing. init() creates and binds the client and may install crash handlers. The guard
 * it returns closes the client on release(), removes the handlers it owns, and unbinds the client
 * only if it is still the bound one.
 */
#include "crashreport/hub.h"

#include <mutex>

#include "crashreport/crash_handler.h"

namespace crashreport {
namespace {

struct Binding {
  std::mutex mutex;
  std::shared_ptr<Client> client;
};

// Never destroyed: a client still bound when the process exits is not closed by a static
// destructor (its thread would touch the TLS library after that library's own exit handler).
Binding& binding() {
  static auto* instance = new Binding;
  return *instance;
}

}  // namespace

void bind_client(std::shared_ptr<Client> client) {
  std::lock_guard lock(binding().mutex);
  binding().client = std::move(client);
}

std::shared_ptr<Client> current_client() {
  std::lock_guard lock(binding().mutex);
  // Returns a copy of the shared_ptr, so the client stays alive for the caller even if another
  // thread unbinds it meanwhile.
  return binding().client;
}

ClientGuard& ClientGuard::operator=(ClientGuard&& other) noexcept {
  if (this != &other) {
    release();
    client_ = std::move(other.client_);
    // The moved-from guard keeps its owns_crash_handlers_ flag but has no client, so its release()
    // returns at once.
    owns_crash_handlers_ = other.owns_crash_handlers_;
  }
  return *this;
}

void ClientGuard::release() {
  if (!client_) return;
  // client_ is empty before close() runs, so a second release(), as from the destructor, does
  // nothing.
  const auto client = std::move(client_);
  client_.reset();
  client->close();
  if (owns_crash_handlers_) uninstall_crash_handlers();
  owns_crash_handlers_ = false;
  std::lock_guard lock(binding().mutex);
  // A different client bound since then stays bound.
  if (binding().client == client) binding().client.reset();
}

ClientGuard init(ClientOptions options) {
  auto client = Client::create(std::move(options));
  bind_client(client);
  const bool handlers = client->is_enabled() && client->options().default_integrations;
  if (handlers) {
    install_crash_handlers(CrashHandlerSettings{.spool = client->spool_path(),
                                                .base_json = client->crash_base_json()});
  }
  return ClientGuard(std::move(client), handlers);
}

std::optional<std::string> capture_event(Event event) noexcept {
  try {
    auto client = current_client();
    return client ? client->capture_event(std::move(event)) : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

// noinline gives these functions a frame of their own, so __builtin_return_address(0) is an
// address inside their caller.
[[gnu::noinline]] std::optional<std::string> capture_message(std::string message,
                                                             Level level) noexcept {
  try {
    auto client = current_client();
    return client ? client->capture_message(std::move(message), level, __builtin_return_address(0))
                  : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

[[gnu::noinline]] std::optional<std::string> capture_panic(std::string_view message,
                                                           const void* raised_at) noexcept {
  try {
    if (raised_at == nullptr) raised_at = __builtin_return_address(0);
    auto client = current_client();
    return client ? client->capture_panic(message, raised_at) : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

void add_breadcrumb(Breadcrumb breadcrumb) noexcept {
  try {
    if (auto client = current_client()) client->add_breadcrumb(std::move(breadcrumb));
  } catch (...) {
  }
}

bool flush(std::chrono::milliseconds timeout) noexcept {
  try {
    auto client = current_client();
    return client ? client->flush(timeout) : true;
  } catch (...) {
    return false;
  }
}

}  // namespace crashreport
