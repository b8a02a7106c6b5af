#include "internal/bridge/message.h"

namespace calyra::bridge {

Result<Call> readCall(const Json& message) {
  if (!message.is_object()) return fail("bridge: a call must be an object");
  Call call;
  auto id = message.find("id");
  if (id == message.end() || !(id->is_number() || id->is_string()))
    return fail("bridge: a call needs an id");
  call.id = *id;
  // Without a usable name the call is still answered, as an unknown operation.
  if (auto name = message.find("name"); name != message.end() && name->is_string())
    call.name = name->get<std::string>();
  auto args = message.find("args");
  call.args = args == message.end() || args->is_null() ? Json::array() : *args;
  return call;
}

Result<Call> parseCall(std::string_view text) {
  auto message = codec::parse(text);
  if (!message) return fail("bridge", std::move(message.error()));
  return readCall(*message);
}

std::string resultMessage(const Json& id, const Result<Json>& outcome) {
  Json message = {{"type", "result"}, {"id", id}, {"ok", outcome.has_value()}};
  if (outcome)
    message["value"] = *outcome;
  else
    message["error"] = outcome.error().text();
  return codec::dump(message);
}

std::string eventMessage(const std::string& name, const Json& items) {
  Json message = {{"type", "event"}, {"name", name}};
  message["args"] = items.is_array() ? items : Json::array({items});
  return codec::dump(message);
}

}  // namespace calyra::bridge
