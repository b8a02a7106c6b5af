#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/http/client.h"
#include "internal/providers/provider.h"

namespace calyra::providers {

// One message as the Claude Messages API takes it.
struct claudeMessage {
  std::string Role;
  std::string Content;

  friend bool operator==(const claudeMessage&, const claudeMessage&) = default;
};

// The conversation in Claude's form: same length and order; the role "system" (exactly)
// becomes "user", since the request carries no system prompt of its own.
std::vector<claudeMessage> convertToClaude(const std::vector<Message>& messages);

// The body of a Messages API chat request: model, max_tokens 4096, the converted messages and
// the stream flag, in that order.
std::string claudeRequestBody(const std::string& model, const std::vector<Message>& messages,
                              bool stream);

// The Claude Messages API. `endpoint` is the full URL of the Messages endpoint; the model list
// is asked for at the endpoint followed by "/models?limit=100". Immutable after construction:
// any thread may call any operation, also several at once.
class ClaudeProvider final : public LLMProvider {
 public:
  ClaudeProvider(std::string apiKey, std::string endpoint);

  Result<ChatResponse> Chat(const Context& ctx, const std::string& model,
                            const std::vector<Message>& messages) override;
  Status ChatStreamEvents(const Context& ctx, const std::string& model,
                          const std::vector<Message>& messages,
                          const StreamEventCallback& onEvent) override;
  // The service's list, or the built-in one when it cannot be had or is empty. Never fails.
  Result<std::vector<Model>> ListModels(const Context& ctx) override;
  // A real, non-streamed "ping" chat; any failure of it is a rejected key.
  Status ValidateKey(const Context& ctx) override;

  static std::vector<Model> defaultModels();

 private:
  Result<http::Response> send(const Context& ctx, const std::string& model,
                              const std::vector<Message>& messages, bool stream) const;
  Result<std::vector<Model>> listModelsFromAPI(const Context& ctx) const;

  const std::string apiKey_;
  const http::Client client_;
  const std::string endpoint_;
};

std::shared_ptr<ClaudeProvider> NewClaudeProvider(std::string apiKey, std::string endpoint);

}  // namespace calyra::providers
