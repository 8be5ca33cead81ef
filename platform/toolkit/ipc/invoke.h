// One command call from a page, as the native side handles it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/acl/capability.h"

namespace toolkit::ipc {

// The arguments of a call: a JSON object, or raw bytes when the page sent a byte payload.
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// The answer to a call: fulfilled with a value, or rejected with an error value.
struct Reply {
  bool ok = true;
  nlohmann::json value;
};

// Answers one call exactly once. Move-only. A responder destroyed without an answer rejects the
// call, so no page waits forever. Answering twice is ignored.
class Responder {
 public:
  using Sink = std::function<void(Reply)>;

  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      drop();
      sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { drop(); }

  void resolve(nlohmann::json value) { send(Reply{true, std::move(value)}); }
  void reject(nlohmann::json error) { send(Reply{false, std::move(error)}); }
  bool answered() const { return !sink_; }

 private:
  void send(Reply reply) {
    if (auto sink = std::exchange(sink_, nullptr)) sink(std::move(reply));
  }
  void drop() {
    if (sink_) reject("the command was dropped without a reply");
  }

  Sink sink_;
};

// Where a call came from.
struct CallSource {
  std::string window_label;
  std::string webview_label;
  std::string url;     // the calling frame's own address
  bool local = false;  // served by the application from its asset scheme
};

struct Invoke {
  std::string command;
  Payload payload;
  Responder responder;
  CallSource source;
  // What the access check admitted the call with: the matching grants and the scopes they give.
  // Empty for calls that pass without the check.
  acl::CallAccess access{};
  // The `headers` of the page's call options.
  std::map<std::string, std::string> headers{};
};

}  // namespace toolkit::ipc
