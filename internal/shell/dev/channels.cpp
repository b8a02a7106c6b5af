#include "internal/shell/dev/channels.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace calyra::shell::dev {

std::shared_ptr<Channel> Channels::open() {
  std::lock_guard lock(mutex_);
  auto channel = std::make_shared<Channel>(std::to_string(++next_));
  open_.emplace(channel->id, channel);
  return channel;
}

std::shared_ptr<Channel> Channels::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = open_.find(id);
  return it == open_.end() ? nullptr : it->second;
}

void Channels::broadcast(const std::string& message) const {
  // Pushed outside the lock: a push may wait for a slow page, which must not keep its stream
  // from closing its channel.
  std::vector<std::shared_ptr<Channel>> pages;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, channel] : open_) pages.push_back(channel);
  }
  for (const auto& channel : pages) channel->outbox.push(message);
}

void Channels::close(const std::shared_ptr<Channel>& channel) {
  channel->outbox.close();
  std::lock_guard lock(mutex_);
  open_.erase(channel->id);
}

void Channels::closeAll() {
  std::lock_guard lock(mutex_);
  for (const auto& [id, channel] : open_) channel->outbox.close();
  open_.clear();
}

}  // namespace calyra::shell::dev
