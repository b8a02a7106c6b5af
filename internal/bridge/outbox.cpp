#include "internal/bridge/outbox.h"

#include <utility>

namespace calyra::bridge {

void Outbox::push(std::string message) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    queue_.push_back(std::move(message));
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

void Outbox::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

bool Outbox::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace calyra::bridge
