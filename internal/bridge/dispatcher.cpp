#include "internal/bridge/dispatcher.h"

#include <exception>
#include <system_error>
#include <thread>

namespace calyra::bridge {

Dispatcher::Dispatcher(Table table) : shared_(std::make_shared<Shared>()) {
  shared_->table = std::move(table);
}

Result<Json> Dispatcher::runIn(const Shared& shared, std::string_view name, const Json& args) {
  auto handler = shared.table.find(name);
  if (handler == shared.table.end()) return fail("unknown operation: " + std::string(name));
  try {
    return handler->second(args);
  } catch (const std::exception& e) {
    // Operations report failures as values; this only keeps a stray throw (allocation
    // failure) from ending the process.
    return fail(std::string(name) + ": " + e.what());
  }
}

Result<Json> Dispatcher::run(std::string_view name, const Json& args) const {
  return runIn(*shared_, name, args);
}

void Dispatcher::dispatch(Call call, Settle settle) {
  shared_->inFlight.fetch_add(1);
  Json id = call.id;
  auto work = [shared = shared_, call = std::move(call), settle]() mutable {
    settle(resultMessage(call.id, runIn(*shared, call.name, call.args)));
    shared->inFlight.fetch_sub(1);
  };
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& e) {
    shared_->inFlight.fetch_sub(1);
    settle(resultMessage(id, fail(std::string("bridge: cannot start a worker: ") + e.what())));
  }
}

std::size_t Dispatcher::inFlight() const {
  return shared_->inFlight.load();
}

}  // namespace calyra::bridge
