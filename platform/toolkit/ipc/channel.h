// Channels: native code queues data for a page under a channel id; the page fetches it with the
// channel-data command, which passes without the access check (the id is the capability).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace toolkit {
class AppHandle;
}

namespace toolkit::ipc {

// The command by which pages fetch a channel's data: args {"id": <channel id>}. It resolves with
// the oldest queued value and rejects when the channel is unknown or has nothing queued.
inline constexpr std::string_view kChannelDataCommand = "plugin:__channel__|fetch";

// Thread-safe; copies share the same channels.
class Channels {
 public:
  Channels() : state_(std::make_shared<State>()) {}

  // A new channel; ids are never reused.
  std::uint64_t open();
  // Queues a value; false when the channel is not open.
  bool send(std::uint64_t id, nlohmann::json value);
  // The oldest queued value, or nothing.
  std::optional<nlohmann::json> take(std::uint64_t id);
  void close(std::uint64_t id);

 private:
  struct State {
    std::mutex mutex;
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::deque<nlohmann::json>> queues;
  };
  std::shared_ptr<State> state_;
};

// The application's channels (made on first use).
Channels& channels(const AppHandle& app);

}  // namespace toolkit::ipc
