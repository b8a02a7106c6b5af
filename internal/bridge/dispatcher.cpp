/*
 * Looks up a call's operation and turns its outcome into JSON text, on the calling thread or on a
 * worker. All paths meet in runIn. From there runText and run hand the value back, while dispatch
 * wraps it in a result message for settle.
 */
#include "internal/bridge/dispatcher.h"

#include <exception>

namespace calyra::bridge {

Dispatcher::Dispatcher(Table table) : table_(std::make_shared<const Table>(std::move(table))) {}

Status Dispatcher::runIn(const Table& table, std::string_view name, const Json& args,
                         std::string& out) {
  auto handler = table.find(name);
  if (handler == table.end()) return fail("unknown operation: " + std::string(name));
  try {
    return handler->second(args, out);
  } catch (const std::exception& e) {
    // Operations report failures as values; this only keeps a stray throw (allocation
    // failure) from ending the process.
    return fail(std::string(name) + ": " + e.what());
  }
}

Result<JsonText> Dispatcher::runText(std::string_view name, const Json& args) const {
  JsonText encoded;
  if (auto ran = runIn(*table_, name, args, encoded.text); !ran)
    return std::unexpected(std::move(ran.error()));
  return encoded;
}

Result<Json> Dispatcher::run(std::string_view name, const Json& args) const {
  auto encoded = runText(name, args);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  return codec::parse(encoded->text);
}

void Dispatcher::dispatch(Call call, Settle settle) {
  // Copied first because call is moved into the worker's closure, and the failure branch below
  // still needs the id.
  Json id = call.id;
  const bool started = workers_.start([table = table_, call = std::move(call), settle] {
    // The value is written straight after the message's head: a long result is not copied.
    std::string message = resultHead(call.id);
    // On failure the half-built message is abandoned and a fresh one made, since its head already
    // says ok.
    if (auto ran = runIn(*table, call.name, call.args, message); !ran) {
      settle(resultMessage(call.id, Result<JsonText>(std::unexpected(std::move(ran.error())))));
      return;
    }
    message.push_back('}');
    settle(std::move(message));
  });
  // No worker ran, so settle is called here, on the calling thread.
  if (!started)
    settle(resultMessage(id, Result<JsonText>(fail("bridge: cannot start a worker thread"))));
}

std::size_t Dispatcher::inFlight() const {
  return workers_.running();
}

}  // namespace calyra::bridge
