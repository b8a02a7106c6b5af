/*
 * Sends chats to DeepSeek by handing the key, HTTP client and endpoint to the shared
 * chat-completions functions, so no request is built or decoded here. Whole and streamed answers
 * differ only in which shared function is called. Listing models answers from a fixed table, while
 * the key check goes through Chat.
 */
#include "internal/providers/deepseek.h"

#include "internal/providers/chat_completions.h"

namespace calyra::providers {
namespace {

constexpr ChatDialect kDeepSeek{"deepseek", false, false};

}  // namespace

DeepSeekProvider::DeepSeekProvider(std::string apiKey, std::string endpoint)
    : apiKey_(std::move(apiKey)), endpoint_(std::move(endpoint)) {}

std::shared_ptr<DeepSeekProvider> NewDeepSeekProvider(std::string apiKey, std::string endpoint) {
  return std::make_shared<DeepSeekProvider>(std::move(apiKey), std::move(endpoint));
}

Result<ChatResponse> DeepSeekProvider::Chat(const Context& ctx, const std::string& model,
                                            const std::vector<Message>& messages) {
  return chatCompletion({kDeepSeek, apiKey_, client_, endpoint_}, ctx, model, messages);
}

Status DeepSeekProvider::ChatStreamEvents(const Context& ctx, const std::string& model,
                                          const std::vector<Message>& messages,
                                          const StreamEventCallback& onEvent) {
  return chatCompletionStream({kDeepSeek, apiKey_, client_, endpoint_}, ctx, model, messages,
                              onEvent);
}

std::vector<Model> DeepSeekProvider::defaultModels() {
  // Order matters: the page module writes the first entry's identifier as the provider's
  // defaultModel.
  return {{"deepseek-v4-flash", "DeepSeek Flash"}, {"deepseek-v4-pro", "DeepSeek Pro"}};
}

Result<std::vector<Model>> DeepSeekProvider::ListModels(const Context&) {
  return defaultModels();
}

Status DeepSeekProvider::ValidateKey(const Context& ctx) {
  Result<ChatResponse> answer = Chat(ctx, "deepseek-chat", {{"user", "ping"}});
  // The answer's text is dropped and the error passed on as it is, so the caller must read the
  // error to tell a network failure from a refused key.
  if (!answer) return std::unexpected(answer.error());
  return {};
}

}  // namespace calyra::providers
