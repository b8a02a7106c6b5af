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

// Reads a call from its JSON text or from a parsed object.
Result<Call> parseCall(std::string_view text);
Result<Call> readCall(const Json& message);

// The compact JSON text of a call's settlement, and of an event.
std::string resultMessage(const Json& id, const Result<Json>& outcome);
std::string eventMessage(const std::string& name, const Json& items);

}  // namespace calyra::bridge
