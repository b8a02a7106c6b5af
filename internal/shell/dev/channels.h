#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace calyra::shell::dev {

// One page's ordered stream: the results of its calls and every event, in the order sent.
//
// The queue is bounded without dropping anything: once `kRoom` bytes wait for a page that reads
// slowly, senders wait until its stream has written them out, so a slow page slows the answer
// down (and with it the provider's connection) instead of growing the queue. A single message
// larger than the room still passes when the queue is below it.
//
// Threads: any thread may push; one stream thread takes and reports what it wrote.
class Channel {
 public:
  static constexpr std::size_t kRoom = 1 << 20;

  explicit Channel(std::string id) : id_(std::move(id)) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  const std::string& id() const { return id_; }

  // Queues a message, first waiting for room; after close() it is dropped.
  void push(std::string message);
  // Everything queued, in order, after waiting up to `timeout` for a message or close(). The
  // messages keep their room until written() gives it back.
  std::deque<std::string> wait(std::chrono::milliseconds timeout);
  // Gives back the room of `bytes` taken by wait() once they are on their way to the page.
  void written(std::size_t bytes);
  // Ends the channel: wakes the stream and every waiting sender, drops later pushes.
  void close();
  bool closed() const;

 private:
  const std::string id_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::string> queue_;
  std::size_t held_ = 0;  // bytes queued or taken and not yet written
  bool closed_ = false;
};

// The pages connected to the development host, each by its event stream. Events go to every
// page; a call's result goes to the page that made it. Any thread may use it.
class Channels {
 public:
  std::shared_ptr<Channel> open();
  // The open channel `id`, or nullptr.
  std::shared_ptr<Channel> find(const std::string& id) const;
  // Pushes to every open page; may wait for room in their queues (see Channel).
  void broadcast(const std::string& message) const;
  void close(const std::shared_ptr<Channel>& channel);
  void closeAll();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Channel>> open_;
  unsigned long long next_ = 0;
};

}  // namespace calyra::shell::dev
