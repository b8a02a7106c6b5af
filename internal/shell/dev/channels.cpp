#include "internal/shell/dev/channels.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace calyra::shell::dev {

void Channel::push(std::string message) {
  {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return held_ < kRoom || closed_; });
    if (closed_) return;
    held_ += message.size();
    queue_.push_back(std::move(message));
  }
  ready_.notify_one();
}

std::deque<std::string> Channel::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; });
  return std::exchange(queue_, {});
}

void Channel::written(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= std::min(bytes, held_);
  }
  room_.notify_all();
}

void Channel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
    held_ = 0;
  }
  ready_.notify_all();
  room_.notify_all();
}

bool Channel::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::shared_ptr<Channel> Channels::open() {
  std::lock_guard lock(mutex_);
  auto channel = std::make_shared<Channel>(std::to_string(++next_));
  open_.emplace(channel->id(), channel);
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
  for (const auto& channel : pages) channel->push(message);
}

void Channels::close(const std::shared_ptr<Channel>& channel) {
  channel->close();
  std::lock_guard lock(mutex_);
  open_.erase(channel->id());
}

void Channels::closeAll() {
  std::lock_guard lock(mutex_);
  for (const auto& [id, channel] : open_) channel->close();
  open_.clear();
}

}  // namespace calyra::shell::dev
