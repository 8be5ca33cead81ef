/*
 * Keeps a FIFO queue of JSON values per channel id in state shared by every copy and guarded by
 * one mutex. open makes an empty queue under a fresh id, send appends, take pops the oldest, and
 * close drops the queue with whatever it still holds.
 */
#include "toolkit/ipc/channel.h"

#include "toolkit/app/app.h"

namespace toolkit::ipc {

std::uint64_t Channels::open() {
  std::lock_guard lock(state_->mutex);
  // Ids start at 1 and only increase.
  const std::uint64_t id = state_->next++;
  state_->queues.try_emplace(id);
  return id;
}

bool Channels::send(std::uint64_t id, nlohmann::json value) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->queues.find(id);
  // A value sent to a closed or never opened id is dropped.
  if (it == state_->queues.end()) return false;
  it->second.push_back(std::move(value));
  return true;
}

std::optional<nlohmann::json> Channels::take(std::uint64_t id) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->queues.find(id);
  // An unknown channel and an empty one both give nothing.
  if (it == state_->queues.end() || it->second.empty()) return std::nullopt;
  nlohmann::json value = std::move(it->second.front());
  it->second.pop_front();
  return value;
}

void Channels::close(std::uint64_t id) {
  std::lock_guard lock(state_->mutex);
  // Closing an unknown id does nothing.
  state_->queues.erase(id);
}

Channels& channels(const AppHandle& app) {
  if (!app.app().states().contains<Channels>()) app.manage(Channels{});  // keeps the first one
  return app.state<Channels>();
}

}  // namespace toolkit::ipc
