// The process-wide client: bound once at start-up, so that events captured on any thread reach
// it, and released through its guard.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "crashreport/client.h"

namespace crashreport {

// Binds the client process-wide (replacing any other); nullptr unbinds.
void bind_client(std::shared_ptr<Client> client);
std::shared_ptr<Client> current_client();

// Owns the bound client. Releasing it closes the client within the shutdown time-out (sending
// what is still queued), removes its crash handlers and unbinds it.
class [[nodiscard]] ClientGuard {
 public:
  ClientGuard() = default;
  ClientGuard(std::shared_ptr<Client> client, bool owns_crash_handlers)
      : client_(std::move(client)), owns_crash_handlers_(owns_crash_handlers) {}
  ClientGuard(ClientGuard&& other) noexcept
      : client_(std::move(other.client_)), owns_crash_handlers_(other.owns_crash_handlers_) {}
  ClientGuard& operator=(ClientGuard&& other) noexcept;
  ClientGuard(const ClientGuard&) = delete;
  ClientGuard& operator=(const ClientGuard&) = delete;
  ~ClientGuard() { release(); }

  const std::shared_ptr<Client>& client() const { return client_; }
  void release();

 private:
  std::shared_ptr<Client> client_;
  bool owns_crash_handlers_ = false;
};

// Creates the client, binds it, and with the default integrations installs the crash handlers
// (uncaught exceptions and fatal signals; see crash_handler.h).
ClientGuard init(ClientOptions options);

// Captures through the bound client; nullopt when none is bound or the event is not sent. They
// never throw: reporting an error must not become another one.
std::optional<std::string> capture_event(Event event) noexcept;
std::optional<std::string> capture_message(std::string message, Level level = Level::info) noexcept;
// For a panic hook: call it from the hook, before the panic unwinds. `raised_at` is the return
// address into the code that panicked: the stack sent starts there, without the frames of the
// panic machinery between it and this call. Null: the stack starts at the caller of this.
std::optional<std::string> capture_panic(std::string_view message,
                                         const void* raised_at = nullptr) noexcept;
void add_breadcrumb(Breadcrumb breadcrumb) noexcept;
bool flush(std::chrono::milliseconds timeout) noexcept;

}  // namespace crashreport
