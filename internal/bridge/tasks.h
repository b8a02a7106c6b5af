#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace calyra::bridge {

// Work on detached threads of its own, counted while it runs, so that the process can tell at
// exit whether anything still runs. Any thread may use it; a task may outlive this object.
class Tasks {
 public:
  // Runs `work` on a new thread; false when no thread could be started (nothing runs then).
  bool start(std::function<void()> work);
  // Tasks started and not yet finished.
  std::size_t running() const { return running_->load(); }

 private:
  std::shared_ptr<std::atomic<std::size_t>> running_ =
      std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace calyra::bridge
