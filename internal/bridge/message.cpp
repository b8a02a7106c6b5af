/*
 * Reads calls from the page and writes the results and events sent back. parseCall turns text into
 * JSON and readCall checks its shape; the outgoing side mostly joins text by hand, so a long value
 * or a streamed piece needs no JSON tree. Ids pass through unchanged, which lets the page match a
 * result to its call.
 */
#include "internal/bridge/message.h"

#include "internal/codec/write.h"

namespace calyra::bridge {

Result<Call> readCall(const Json& message) {
  if (!message.is_object()) return fail("bridge: a call must be an object");
  Call call;
  // Without an id no answer could be matched to the call, so it is refused instead of answered.
  auto id = message.find("id");
  if (id == message.end() || !(id->is_number() || id->is_string()))
    return fail("bridge: a call needs an id");
  call.id = *id;
  // Without a usable name the call is still answered, as an unknown operation.
  if (auto name = message.find("name"); name != message.end() && name->is_string())
    call.name = name->get<std::string>();
  auto args = message.find("args");
  // Args of another type pass through here and are rejected by the handler, which names the
  // operation.
  call.args = args == message.end() || args->is_null() ? Json::array() : *args;
  return call;
}

Result<Call> parseCall(std::string_view text) {
  auto message = codec::parse(text, kCallLimits);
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

std::string resultMessage(const Json& id, const Result<JsonText>& outcome) {
  if (outcome) {
    std::string message = resultHead(id);
    message.append(outcome->text).push_back('}');
    return message;
  }
  std::string message = R"({"type":"result","id":)" + codec::dump(id) + R"(,"ok":false,"error":)";
  codec::appendQuoted(message, outcome.error().text());
  message.push_back('}');
  return message;
}

std::string resultHead(const Json& id) {
  return R"({"type":"result","id":)" + codec::dump(id) + R"(,"ok":true,"value":)";
}

std::string eventMessage(const std::string& name, const Json& items) {
  if (items.is_string())
    return eventMessage(name, std::string_view(items.get_ref<const std::string&>()));
  // Both "x" and ["x"] take the text form; ["x", "y"] or a number goes through the tree, the
  // number wrapped as a one-item array.
  if (items.is_array() && items.size() == 1 && items[0].is_string())
    return eventMessage(name, std::string_view(items[0].get_ref<const std::string&>()));
  Json message = {{"type", "event"}, {"name", name}};
  message["args"] = items.is_array() ? items : Json::array({items});
  return codec::dump(message);
}

std::string eventMessage(const std::string& name, std::string_view text) {
  std::string message;
  // The fixed parts take 34 bytes and the two pairs of quotes 4, so 40 suffices unless something
  // needs escaping.
  message.reserve(name.size() + text.size() + 40);
  message.append(R"({"type":"event","name":)");
  codec::appendQuoted(message, name);
  message.append(R"(,"args":[)");
  codec::appendQuoted(message, text);
  message.append("]}");
  return message;
}

}  // namespace calyra::bridge
