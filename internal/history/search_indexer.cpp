#include "internal/history/search_indexer.h"

#include "internal/history/search_queue.h"

namespace calyra::history {

BackgroundIndexer::BackgroundIndexer(std::mutex& storeLock, Connection& db)
    : storeLock_(storeLock), db_(db), worker_([this](std::stop_token stop) { run(stop); }) {}

BackgroundIndexer::~BackgroundIndexer() {
  stop();
}

void BackgroundIndexer::stop() {
  if (!worker_.joinable()) return;
  worker_.request_stop();
  worker_.join();
}

void BackgroundIndexer::poke() {
  if (catchingUp_) return;
  {
    std::lock_guard lock(mutex_);
    poked_ = true;
  }
  wake_.notify_one();
}

Result<std::int64_t> BackgroundIndexer::catchUp(std::int64_t maxRows) {
  catchingUp_ = true;
  auto left = indexQueued(db_, maxRows);
  catchingUp_ = false;
  return left;
}

bool BackgroundIndexer::waitForPause(std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  if (!wake_.wait(lock, stop, [&] { return poked_; })) return false;
  const auto latest = std::chrono::steady_clock::now() + kLatest;
  for (;;) {
    poked_ = false;
    const auto until = std::min(latest, std::chrono::steady_clock::now() + kQuiet);
    const bool pokedAgain = wake_.wait_until(lock, stop, until, [&] { return poked_; });
    if (stop.stop_requested()) return false;
    if (!pokedAgain || std::chrono::steady_clock::now() >= latest) return true;
  }
}

void BackgroundIndexer::run(std::stop_token stop) {
  while (waitForPause(stop)) {
    // A batch at a time, so that the store's other users wait one batch at most. A failure
    // (a full disk, say) leaves the queue as it is for the next pause or search.
    for (;;) {
      if (stop.stop_requested()) return;
      std::lock_guard lock(storeLock_);
      if (!db_) return;
      auto left = catchUp(kQueueBatchRows);
      if (!left || *left == 0) break;
    }
  }
}

}  // namespace calyra::history
