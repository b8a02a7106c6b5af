#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal/bridge/outbox.h"

namespace calyra::shell::dev {

// One page's ordered stream: the results of its calls and every event, in the order sent,
// through a bounded outbox (a page that reads slowly makes its senders wait). Its stream thread
// is the outbox's one consumer and reports what it wrote out.
struct Channel {
  explicit Channel(std::string id) : id(std::move(id)) {}
  const std::string id;
  bridge::Outbox outbox;
};

// The pages connected to the development host, each by its event stream. Events go to every
// page; a call's result goes to the page that made it. Any thread may use it.
class Channels {
 public:
  std::shared_ptr<Channel> open();
  // The open channel `id`, or nullptr.
  std::shared_ptr<Channel> find(const std::string& id) const;
  // Pushes to every open page; may wait for room in their outboxes.
  void broadcast(const std::string& message) const;
  void close(const std::shared_ptr<Channel>& channel);
  void closeAll();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Channel>> open_;
  unsigned long long next_ = 0;
};

}  // namespace calyra::shell::dev
