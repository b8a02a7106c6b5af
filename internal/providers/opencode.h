#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/http/client.h"
#include "internal/providers/provider.h"

namespace calyra::providers {

// The OpenCode Zen and Go gateways (chat-completions form) at a base URL. Immutable after
// construction: any thread may call any operation, also several at once.
class OpenCodeProvider final : public LLMProvider {
 public:
  OpenCodeProvider(std::string apiKey, std::string endpoint);

  Result<ChatResponse> Chat(const Context& ctx, const std::string& model,
                            const std::vector<Message>& messages) override;
  Status ChatStreamEvents(const Context& ctx, const std::string& model,
                          const std::vector<Message>& messages,
                          const StreamEventCallback& onEvent) override;
  // The service's list (each identifier also its display name), or the built-in one when it
  // cannot be had or is empty. Never fails.
  Result<std::vector<Model>> ListModels(const Context& ctx) override;
  // A non-streamed "ping" chat with the first built-in model. Rejected when the service
  // answers 401 or 403 or cannot be asked; any other answer means the key was accepted.
  Status ValidateKey(const Context& ctx) override;

  static std::vector<Model> defaultModels();

 private:
  Result<std::vector<Model>> listModelsFromAPI(const Context& ctx) const;

  const std::string apiKey_;
  const http::Client client_;
  const std::string endpoint_;
};

std::shared_ptr<OpenCodeProvider> NewOpenCodeProvider(std::string apiKey, std::string endpoint);

}  // namespace calyra::providers
