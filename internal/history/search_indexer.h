#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

#include "internal/errors/error.h"
#include "internal/history/connection.h"

namespace calyra::history {

// Takes new messages (those above the mark, search_queue.h) into the search index on a thread of
// its own, once writes pause for kQuiet, or kLatest after the first unindexed write while they go
// on.
//
// Thread contract: `storeLock` guards `db` for every user of it. poke() may be called from any
// thread, also from inside a commit while that thread holds `storeLock`. catchUp() is called
// with `storeLock` held. The worker takes `storeLock` for one batch at a time and never holds
// its own mutex while it waits for `storeLock`. stop(), and the destructor, may be called from
// any other thread without `storeLock`; they return once the worker has ended.
class BackgroundIndexer {
 public:
  static constexpr std::chrono::milliseconds kQuiet{300};
  static constexpr std::chrono::milliseconds kLatest{2000};

  BackgroundIndexer(std::mutex& storeLock, Connection& db);
  ~BackgroundIndexer();
  BackgroundIndexer(const BackgroundIndexer&) = delete;
  BackgroundIndexer& operator=(const BackgroundIndexer&) = delete;

  // Something was committed: the queue may have grown.
  void poke();
  // Indexes up to `maxRows` queued messages now; returns how many remain. Its own commit does
  // not poke.
  Result<std::int64_t> catchUp(std::int64_t maxRows);
  void stop();

 private:
  void run(std::stop_token stop);
  // Waits for a poke and then for writes to pause; false once stopped.
  bool waitForPause(std::stop_token& stop);

  std::mutex& storeLock_;
  Connection& db_;
  bool catchingUp_ = false;  // guarded by storeLock_

  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool poked_ = false;  // guarded by mutex_

  std::jthread worker_;  // last: it ends before the members it uses go
};

}  // namespace calyra::history
