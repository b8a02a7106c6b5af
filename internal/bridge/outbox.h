#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace calyra::bridge {

// The ordered channel to one page: call results and events leave in the order they were pushed.
// Any thread may push; one consumer takes, either from a loop that waits (`wait`) or when woken
// (`wake` runs, on the pushing thread, once each time the queue becomes non-empty after a take).
class Outbox {
 public:
  using Wake = std::function<void()>;

  explicit Outbox(Wake wake = {}) : wake_(std::move(wake)) {}
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Queues a message; after close() it is dropped.
  void push(std::string message);
  // Everything queued, in order; empty when nothing is.
  std::deque<std::string> take();
  // As take(), but first waits up to `timeout` for a message or close().
  std::deque<std::string> wait(std::chrono::milliseconds timeout);
  // Ends the channel: wakes a waiting consumer and drops later pushes.
  void close();
  bool closed() const;

 private:
  const Wake wake_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> queue_;
  bool woken_ = false;  // a wake is outstanding: the consumer has not taken since
  bool closed_ = false;
};

}  // namespace calyra::bridge
