#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/http/client.h"
#include "internal/providers/custom_endpoint.h"
#include "internal/providers/provider.h"

namespace calyra::providers {

// A model server the user added: a local one (Ollama, LM Studio, llama.cpp, vLLM) or a router,
// speaking the chat-completions or the Claude Messages protocol at a base URL. Requests are
// those of the built-in client of the same protocol, except that an empty key sends no key
// header at all, connecting may take at most kConnectTimeout, and the model list has no
// built-in fallback: a server that cannot list its models says so. Error texts begin with the
// provider's label. Immutable after construction: any thread may call any operation.
class CustomClient final : public LLMProvider {
 public:
  static constexpr std::chrono::seconds kConnectTimeout{10};
  // The model list is asked for in the background and from a button: a server that accepts
  // the connection and then never answers must not hold either up for ever.
  static constexpr std::chrono::seconds kModelListTimeout{30};

  // `baseURL` as checkBaseURL gives it.
  CustomClient(CustomKind kind, std::string label, std::string apiKey, std::string baseURL);

  Result<ChatResponse> Chat(const Context& ctx, const std::string& model,
                            const std::vector<Message>& messages) override;
  Status ChatStreamEvents(const Context& ctx, const std::string& model,
                          const std::vector<Message>& messages,
                          const StreamEventCallback& onEvent) override;
  // GET <base>/models; fails when the list cannot be had.
  Result<std::vector<Model>> ListModels(const Context& ctx) override;
  // The model list asked for with the key: a server that lists its models took the key.
  Status ValidateKey(const Context& ctx) override;

 private:
  Result<std::vector<Model>> listChatModels(const Context& ctx) const;
  Result<std::vector<Model>> listClaudeModels(const Context& ctx) const;
  Result<http::Response> sendClaude(const Context& ctx, const std::string& model,
                                    const std::vector<Message>& messages, bool stream) const;

  const CustomKind kind_;
  const std::string label_;
  const std::string apiKey_;
  const std::string baseURL_;
  const http::Client client_;
  const http::Client listClient_;
};

}  // namespace calyra::providers
