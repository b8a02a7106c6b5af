#include "internal/shell/dev/channels.h"

namespace calyra::shell::dev {

std::shared_ptr<Channel> Channels::open() {
  std::lock_guard lock(mutex_);
  auto channel = std::make_shared<Channel>();
  channel->id = std::to_string(++next_);
  open_.emplace(channel->id, channel);
  return channel;
}

std::shared_ptr<Channel> Channels::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = open_.find(id);
  return it == open_.end() ? nullptr : it->second;
}

void Channels::broadcast(const std::string& message) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, channel] : open_) channel->outbox.push(message);
}

void Channels::close(const std::shared_ptr<Channel>& channel) {
  std::lock_guard lock(mutex_);
  channel->outbox.close();
  open_.erase(channel->id);
}

void Channels::closeAll() {
  std::lock_guard lock(mutex_);
  for (const auto& [id, channel] : open_) channel->outbox.close();
  open_.clear();
}

}  // namespace calyra::shell::dev
