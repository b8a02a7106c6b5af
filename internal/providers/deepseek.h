#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/http/client.h"
#include "internal/providers/provider.h"

namespace calyra::providers {

// The DeepSeek chat-completions API at a base URL. Immutable after construction: any thread
// may call any operation, also several at once.
class DeepSeekProvider final : public LLMProvider {
 public:
  DeepSeekProvider(std::string apiKey, std::string endpoint);

  Result<ChatResponse> Chat(const Context& ctx, const std::string& model,
                            const std::vector<Message>& messages) override;
  Status ChatStreamEvents(const Context& ctx, const std::string& model,
                          const std::vector<Message>& messages,
                          const StreamEventCallback& onEvent) override;
  // The built-in list; no request is made.
  Result<std::vector<Model>> ListModels(const Context& ctx) override;
  // A real, non-streamed "ping" chat with "deepseek-chat"; any failure is a rejected key.
  Status ValidateKey(const Context& ctx) override;

  // The built-in model list.
  static std::vector<Model> defaultModels();

 private:
  const std::string apiKey_;
  const http::Client client_;
  const std::string endpoint_;
};

std::shared_ptr<DeepSeekProvider> NewDeepSeekProvider(std::string apiKey, std::string endpoint);

}  // namespace calyra::providers
