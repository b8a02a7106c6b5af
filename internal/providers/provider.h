#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/codec/json.h"
#include "internal/context/context.h"
#include "internal/errors/error.h"
#include "internal/providers/stream_event.h"

namespace calyra::providers {

// The author of a chat message: "user", "assistant" or "system".
using Role = std::string;

struct Message {
  providers::Role Role;
  std::string Content;

  friend bool operator==(const Message&, const Message&) = default;
};

constexpr auto jsonFields(const Message*) {
  return std::make_tuple(codec::field("role", &Message::Role),
                         codec::field("content", &Message::Content));
}

struct Model {
  std::string ID;
  std::string DisplayName;

  friend bool operator==(const Model&, const Model&) = default;
};

constexpr auto jsonFields(const Model*) {
  return std::make_tuple(codec::field("id", &Model::ID),
                         codec::field("display_name", &Model::DisplayName));
}

struct ChatResponse {
  std::string Content;
  std::string Model;

  friend bool operator==(const ChatResponse&, const ChatResponse&) = default;
};

constexpr auto jsonFields(const ChatResponse*) {
  return std::make_tuple(codec::field("content", &ChatResponse::Content),
                         codec::field("model", &ChatResponse::Model));
}

// Receives one piece of a streamed answer; an error stops the stream and is returned unchanged.
using ChunkCallback = std::function<Status(const std::string& piece)>;

// The text pieces of a stream of events, to `onChunk`; the other events are passed over.
inline StreamEventCallback textOnly(ChunkCallback onChunk) {
  return [onChunk = std::move(onChunk)](const StreamEvent& event) -> Status {
    if (event.kind != StreamEvent::Kind::Text) return {};
    const std::string piece(event.text);  // most pieces are short enough to need no allocation
    return onChunk(piece);
  };
}

// A model service. Implementations hold no state that changes after construction, so any
// thread may call any operation, also several at once. Every request is bound to the context:
// once its stop is requested the request is aborted.
class LLMProvider {
 public:
  virtual ~LLMProvider() = default;
  virtual Result<ChatResponse> Chat(const Context& ctx, const std::string& model,
                                    const std::vector<Message>& messages) = 0;
  // Calls `onEvent` on the calling thread for each event of the answer (text and reasoning
  // pieces, token usage, the finish reason), in order, never after returning.
  virtual Status ChatStreamEvents(const Context& ctx, const std::string& model,
                                  const std::vector<Message>& messages,
                                  const StreamEventCallback& onEvent) = 0;
  // The answer text alone: `onChunk` gets each text piece, in order, never after returning.
  Status ChatStream(const Context& ctx, const std::string& model,
                    const std::vector<Message>& messages, const ChunkCallback& onChunk) {
    return ChatStreamEvents(ctx, model, messages, textOnly(onChunk));
  }
  virtual Result<std::vector<Model>> ListModels(const Context& ctx) = 0;
  virtual Status ValidateKey(const Context& ctx) = 0;
};

}  // namespace calyra::providers
