#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/codec/json.h"
#include "internal/context/context.h"
#include "internal/errors/error.h"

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

// A model service. Implementations hold no state that changes after construction, so any
// thread may call any operation, also several at once. Every request is bound to the context:
// once its stop is requested the request is aborted.
class LLMProvider {
 public:
  virtual ~LLMProvider() = default;
  virtual Result<ChatResponse> Chat(const Context& ctx, const std::string& model,
                                    const std::vector<Message>& messages) = 0;
  // Calls `onChunk` on the calling thread for each piece, in order, never after returning.
  virtual Status ChatStream(const Context& ctx, const std::string& model,
                            const std::vector<Message>& messages, const ChunkCallback& onChunk) = 0;
  virtual Result<std::vector<Model>> ListModels(const Context& ctx) = 0;
  virtual Status ValidateKey(const Context& ctx) = 0;
};

}  // namespace calyra::providers
