/*
 * Runs work on detached threads, counted through a shared counter.
 */
#include "internal/bridge/tasks.h"

#include <system_error>
#include <thread>

namespace calyra::bridge {

bool Tasks::start(std::function<void()> work) {
  // Counted before the thread exists, so its decrement can't come first and wrap the count.
  running_->fetch_add(1);
  try {
    std::thread([running = running_, work = std::move(work)] {
      work();
      running->fetch_sub(1);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    running_->fetch_sub(1);
    return false;
  }
}

}  // namespace calyra::bridge
