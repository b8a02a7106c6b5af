/*
 * Passes messages from many senders to one consumer, holding senders back by bytes. A message
 * counts in held_ from queue() until written() returns its bytes, so take() alone frees no room.
 * One mutex guards the queue, the counts and the flags; notifications and the wake callback run
 * after it is released.
 */
#include "internal/bridge/outbox.h"

#include <algorithm>
#include <utility>

namespace calyra::bridge {

void Outbox::push(std::string message) {
  queue(std::move(message), true);
}

void Outbox::offer(std::string message) {
  queue(std::move(message), false);
}

void Outbox::queue(std::string message, bool waitForRoom) {
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    if (waitForRoom) roomFreed_.wait(lock, [&] { return held_ < room_ || closed_; });
    if (closed_) return;
    held_ += message.size();
    peakHeld_ = std::max(peakHeld_, held_);
    queue_.push_back(std::move(message));
    // Only the first message after a take wakes; wake_ runs unlocked below, so it may call take()
    // itself.
    wake = !woken_ && wake_;
    woken_ = true;
  }
  ready_.notify_one();
  if (wake) wake_();
}

std::deque<std::string> Outbox::take() {
  std::lock_guard lock(mutex_);
  woken_ = false;
  return std::exchange(queue_, {});
}

std::deque<std::string> Outbox::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; });
  woken_ = false;
  return std::exchange(queue_, {});
}

void Outbox::written(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    // Capped because held_ is unsigned: reporting 10 bytes with 8 held gives 0, not a huge wrapped
    // count.
    held_ -= std::min(bytes, held_);
  }
  roomFreed_.notify_all();
}

void Outbox::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
  roomFreed_.notify_all();
}

bool Outbox::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t Outbox::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t Outbox::peakHeld() const {
  std::lock_guard lock(mutex_);
  return peakHeld_;
}

std::size_t Outbox::sizeOf(const std::deque<std::string>& messages) {
  std::size_t size = 0;
  for (const auto& m : messages) size += m.size();
  return size;
}

}  // namespace calyra::bridge
