#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "internal/errors/error.h"
#include "internal/history/answers.h"

namespace calyra::history {

class Store;

// Keeps the text of a streaming answer in its draft row, so that a crash loses at most the
// last moments of it. Pieces only go into memory; a thread of its own writes the whole text so
// far once `interval` has passed since the first piece not yet written, or sooner once
// `bytes` are waiting, whichever comes first — never once per piece. A failed write leaves the
// answer in memory, is reported once through `onError`, and is tried again at the next write.
//
// Threads: append, text, firstPieceMs and writes may be called from any thread; stop is
// called once, by the owner. The store must outlive the writer.
class DraftWriter {
 public:
  struct Pacing {
    std::chrono::milliseconds interval{500};
    std::size_t bytes = 4096;
  };
  using Clock = std::chrono::steady_clock;

  DraftWriter(Store& store, Draft draft, Clock::time_point started, Pacing pacing,
              std::function<void(const Error&)> onError);
  ~DraftWriter();
  DraftWriter(const DraftWriter&) = delete;
  DraftWriter& operator=(const DraftWriter&) = delete;

  // Adds a piece; ignored once stopped.
  void append(std::string_view piece);
  // Adds a piece of the answer's reasoning, kept beside its text; ignored once stopped.
  void appendReasoning(std::string_view piece);
  // Ends the writing thread without a last write; a write under way finishes first. Then the
  // text is final.
  void stop();

  std::string text() const;
  std::optional<std::int64_t> firstPieceMs() const;
  // How many draft writes succeeded.
  std::size_t writes() const;

 private:
  void run(std::stop_token stop);
  // Adds `piece` to `to` as waiting to be written (under mutex_); whether to wake the writer.
  bool addPending(std::string& to, std::string_view piece);

  Store& store_;
  const Clock::time_point started_;
  const Pacing pacing_;
  const std::function<void(const Error&)> onError_;

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  Draft draft_;                     // Content and Reasoning hold every piece so far
  std::size_t pending_ = 0;         // bytes not yet written
  Clock::time_point pendingSince_;  // when the first of them arrived
  bool stopped_ = false;
  bool reported_ = false;
  std::size_t writes_ = 0;

  std::jthread thread_;  // last: it starts once everything above is in place
};

}  // namespace calyra::history
