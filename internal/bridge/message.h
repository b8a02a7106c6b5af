#pragma once

// The messages between the page and the bridge, the same under every host.
//
//   page → backend   {"id": 7, "name": "GetProject", "args": ["…"]}
//   backend → page   {"type": "result", "id": 7, "ok": true, "value": …}
//                    {"type": "result", "id": 7, "ok": false, "error": "text"}
//                    {"type": "event", "name": "stream-chunk", "args": ["piece"]}

#include <string>
#include <string_view>

#include "internal/bridge/operation.h"
#include "internal/errors/error.h"

namespace calyra::bridge {

struct Call {
  Json id;           // echoed back in the result: a number or a string
  std::string name;  // the operation
  Json args;         // an array (an absent "args" counts as none)
};

// The limits a call's JSON text is read within, under every host: the largest arguments the
// page sends (a pasted document, a conversation to export) fit many times over.
inline constexpr codec::ParseLimits kCallLimits{.maxBytes = std::size_t{64} << 20};

// Reads a call from its JSON text or from a parsed object.
Result<Call> parseCall(std::string_view text);
Result<Call> readCall(const Json& message);

// The compact JSON text of a call's settlement, and of an event.
std::string resultMessage(const Json& id, const Result<Json>& outcome);
// The same from a value's JSON text, which is placed in the message as it is.
std::string resultMessage(const Json& id, const Result<JsonText>& outcome);
// A successful result's message is this head, the value's JSON text, and "}".
std::string resultHead(const Json& id);
std::string eventMessage(const std::string& name, const Json& items);
// An event with one string item, written without a JSON tree (the same text as the above with
// `[text]`): the form of the events sent once per streamed piece.
std::string eventMessage(const std::string& name, std::string_view text);
// Picks the one-string form for texts, which would otherwise convert either way.
inline std::string eventMessage(const std::string& name, const std::string& text) {
  return eventMessage(name, std::string_view(text));
}
inline std::string eventMessage(const std::string& name, const char* text) {
  return eventMessage(name, std::string_view(text));
}

}  // namespace calyra::bridge
