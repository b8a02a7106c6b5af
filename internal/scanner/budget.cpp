/*
 * Bounds the wait for one path's analysis: a detached worker posts its text to shared state, and
 * the caller returns that text or a timeout notice.
 */
#include "internal/scanner/budget.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "internal/scanner/scanner.h"

namespace calyra::scanner {

std::string timedOutAnalysis(const std::string& path) {
  return "Path: " + path + "\n(analysis timed out)";
}

std::string AnalyzePathWithin(const std::string& path, std::chrono::milliseconds budget) {
  // Shared with the worker, which may outlive this call.
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::string> text;
  };
  auto outcome = std::make_shared<Outcome>();
  std::thread([outcome, path] {
    // Runs before the lock is taken: wait_for must reacquire the mutex to return, so holding it
    // here would stretch the timeout to the analysis's full length.
    std::string text = AnalyzePath(path);
    {
      std::lock_guard lock(outcome->mutex);
      outcome->text = std::move(text);
    }
    outcome->done.notify_all();
  }).detach();
  std::unique_lock lock(outcome->mutex);
  // The predicate catches a text posted before the wait began and ignores spurious wakeups.
  if (!outcome->done.wait_for(lock, budget, [&] { return outcome->text.has_value(); }))
    return timedOutAnalysis(path);
  return std::move(*outcome->text);
}

}  // namespace calyra::scanner
