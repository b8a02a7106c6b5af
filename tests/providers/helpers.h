#pragma once

// Small helpers shared by the provider tests.

#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/context/context.h"
#include "internal/providers/provider.h"
#include "tests/support/provider_emulation.h"

namespace provider_tests {

inline calyra::Context contextOf(std::stop_token stop = {}) {
  return calyra::Context(std::move(stop), nullptr);
}

// Collects the pieces that a stream hands to its callback.
struct Pieces {
  std::vector<std::string> got;
  calyra::providers::ChunkCallback callback() {
    return [this](const std::string& piece) -> calyra::Status {
      got.push_back(piece);
      return {};
    };
  }
};

// A script with the defaults changed by `edit`.
template <class Edit>
calyra::fake::Script scripted(Edit edit) {
  calyra::fake::Script s;
  edit(s);
  return s;
}

// "data: " + payload + "\n\n", a server-sent event as the services frame it.
inline std::string event(const std::string& payload) {
  return "data: " + payload + "\n\n";
}

inline std::string chatDelta(const std::string& content) {
  return event(R"({"choices":[{"index":0,"delta":{"content":")" + content + R"("}}]})");
}

inline std::string claudeDelta(const std::string& text) {
  return "event: content_block_delta\n" +
         event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" +
               text + R"("}})");
}

}  // namespace provider_tests
