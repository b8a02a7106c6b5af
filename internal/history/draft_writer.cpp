/*
 * Gathers an answer in memory under one mutex while a background thread saves snapshots of it
 * through the store. Both append methods count waiting bytes in addPending, which decides whether
 * to wake the thread; run saves with the mutex released, so pieces keep arriving during a write.
 */
#include "internal/history/draft_writer.h"

#include "internal/history/sqlite.h"

namespace calyra::history {

namespace {

std::int64_t msSince(DraftWriter::Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(DraftWriter::Clock::now() - start)
      .count();
}

}  // namespace

DraftWriter::DraftWriter(Store& store, Draft draft, Clock::time_point started, Pacing pacing,
                         std::function<void(const Error&)> onError)
    : store_(store),
      started_(started),
      pacing_(pacing),
      onError_(std::move(onError)),
      draft_(std::move(draft)),
      thread_([this](std::stop_token stop) { run(stop); }) {}

DraftWriter::~DraftWriter() {
  stop();
}

bool DraftWriter::addPending(std::string& to, std::string_view piece) {
  // The writer sleeps until something waits; then until its time is up or the bytes fill.
  const bool first = pending_ == 0;
  if (first) pendingSince_ = Clock::now();
  to.append(piece);
  pending_ += piece.size();
  // With the default 4096 bytes and pieces of 100, the first piece wakes the writer, and then the
  // 41st, at 4100.
  return first || pending_ >= pacing_.bytes;
}

void DraftWriter::append(std::string_view piece) {
  if (piece.empty()) return;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    // Reasoning does not set this, so it marks the first piece of text.
    if (!draft_.FirstPieceMs) draft_.FirstPieceMs = msSince(started_);
    wake = addPending(draft_.Content, piece);
  }
  if (wake) wake_.notify_one();
}

void DraftWriter::appendReasoning(std::string_view piece) {
  if (piece.empty()) return;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    wake = addPending(draft_.Reasoning, piece);
  }
  if (wake) wake_.notify_one();
}

void DraftWriter::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  thread_.request_stop();
  // The thread cannot join itself, so a stop() from within onError_ only requests the end.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::string DraftWriter::text() const {
  std::lock_guard lock(mutex_);
  return draft_.Content;
}

std::optional<std::int64_t> DraftWriter::firstPieceMs() const {
  std::lock_guard lock(mutex_);
  return draft_.FirstPieceMs;
}

std::size_t DraftWriter::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

void DraftWriter::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (pending_ == 0) {
      wake_.wait(lock, stop, [this] { return pending_ > 0; });
    } else {
      wake_.wait_until(lock, stop, pendingSince_ + pacing_.interval,
                       [this] { return pending_ >= pacing_.bytes; });
    }
    if (stop.stop_requested()) return;
    if (pending_ == 0) continue;
    // A first piece ends the untimed wait early; this sends the loop on to the timed one.
    if (pending_ < pacing_.bytes && Clock::now() < pendingSince_ + pacing_.interval) continue;

    Draft snapshot = draft_;
    snapshot.DurationMs = msSince(started_);
    const std::size_t written = pending_;
    pending_ = 0;
    lock.unlock();
    const Status saved = store_.SaveDraft(snapshot);
    lock.lock();
    if (saved) {
      ++writes_;
      continue;
    }
    // Tried again with the next write: what failed to go out is still waiting.
    if (pending_ == 0) pendingSince_ = Clock::now();
    // If 1000 bytes fail to save while 200 arrive, 1200 are waiting.
    pending_ += written;
    if (!reported_) {
      reported_ = true;
      // Unlocked so that the callback may call text() or append() without deadlock.
      lock.unlock();
      if (onError_) onError_(saved.error());
      lock.lock();
    }
  }
}

}  // namespace calyra::history
