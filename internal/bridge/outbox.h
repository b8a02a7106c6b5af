#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace calyra::bridge {

// The ordered channel to one page: call results and events leave in the order they were pushed.
//
// The queue is bounded without dropping anything: once `room` bytes wait for a page that reads
// slowly (queued, or taken and not yet reported written), senders wait until the page has
// caught up, so a slow page slows the answer down (and with it the provider's connection)
// instead of growing the queue. A single message larger than the room still passes when the
// queue is below it.
//
// Threads: any thread may push. One consumer takes, either from a loop that waits (`wait`) or
// when woken (`wake` runs, on the pushing thread, once each time the queue becomes non-empty
// after a take), and reports with written() what has reached the page. A thread that itself
// gives the room back (the consumer's) must queue with offer(), which never waits.
class Outbox {
 public:
  static constexpr std::size_t kRoom = std::size_t{1} << 20;
  using Wake = std::function<void()>;

  explicit Outbox(Wake wake = {}, std::size_t room = kRoom) : wake_(std::move(wake)), room_(room) {}
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Queues a message, first waiting for room; after close() it is dropped.
  void push(std::string message);
  // Queues a message at once, room or not; after close() it is dropped.
  void offer(std::string message);
  // Everything queued, in order; empty when nothing is. The messages keep their room until
  // written() gives it back.
  std::deque<std::string> take();
  // As take(), but first waits up to `timeout` for a message or close().
  std::deque<std::string> wait(std::chrono::milliseconds timeout);
  // Gives back the room of `bytes` taken once they have reached the page.
  void written(std::size_t bytes);
  // Ends the channel: wakes the consumer and every waiting sender, drops later pushes.
  void close();
  bool closed() const;

  // Bytes queued or taken and not yet written; the most there ever were.
  std::size_t held() const;
  std::size_t peakHeld() const;

  // The size a batch of messages takes in the room, for written().
  static std::size_t sizeOf(const std::deque<std::string>& messages);

 private:
  void queue(std::string message, bool waitForRoom);

  const Wake wake_;
  const std::size_t room_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable roomFreed_;
  std::deque<std::string> queue_;
  std::size_t held_ = 0;
  std::size_t peakHeld_ = 0;
  bool woken_ = false;  // a wake is outstanding: the consumer has not taken since
  bool closed_ = false;
};

}  // namespace calyra::bridge
