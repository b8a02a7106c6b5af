#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "internal/bridge/message.h"
#include "internal/bridge/table.h"
#include "internal/bridge/tasks.h"

namespace calyra::bridge {

// Runs the page's calls, each on a worker thread of its own, so they run concurrently. Any
// thread may use it. Workers are detached and share the table with the dispatcher, so a
// dispatcher may go away (or the process end) while calls are still running.
class Dispatcher {
 public:
  // Receives the compact JSON text of the call's result message, on the worker thread.
  using Settle = std::function<void(std::string message)>;

  explicit Dispatcher(Table table);

  // Starts `call` on a new thread; `settle` runs there once with its result.
  void dispatch(Call call, Settle settle);
  // Runs an operation on the calling thread: unknown names, wrong arity and undecodable
  // arguments are rejected without running it. The result's JSON text, and its value read back.
  Result<JsonText> runText(std::string_view name, const Json& args) const;
  Result<Json> run(std::string_view name, const Json& args) const;
  // Calls dispatched and not yet settled.
  std::size_t inFlight() const;

 private:
  // Shared with the workers, which may outlive the dispatcher.
  std::shared_ptr<const Table> table_;
  Tasks workers_;

  // Appends the result's JSON text to `out`; on failure `out` is to be dropped.
  static Status runIn(const Table& table, std::string_view name, const Json& args,
                      std::string& out);
};

}  // namespace calyra::bridge
