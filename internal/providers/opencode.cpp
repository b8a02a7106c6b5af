/*
 * Talks to an OpenCode gateway with one key and base URL. Chats, whole or streamed, go through the
 * shared chat-completions functions, while the model listing builds, sends and decodes its own
 * request. A failed listing falls back to the built-in models, whose first entry also serves as
 * the model for the key check.
 */
#include "internal/providers/opencode.h"

#include "internal/providers/call.h"
#include "internal/providers/chat_completions.h"
#include "internal/providers/wire.h"

namespace calyra::providers {
namespace {

constexpr ChatDialect kOpenCode{"opencode", true, false};

}  // namespace

OpenCodeProvider::OpenCodeProvider(std::string apiKey, std::string endpoint)
    : apiKey_(std::move(apiKey)), endpoint_(std::move(endpoint)) {}

std::shared_ptr<OpenCodeProvider> NewOpenCodeProvider(std::string apiKey, std::string endpoint) {
  return std::make_shared<OpenCodeProvider>(std::move(apiKey), std::move(endpoint));
}

std::vector<Model> OpenCodeProvider::defaultModels() {
  // The first entry has two uses: ValidateKey sends its ping to it, and the page module writes it
  // as the defaultModel of both OpenCode entries. The list must not become empty, since
  // ValidateKey calls front() without a check.
  return {{"gpt-4o", "GPT-4o"},
          {"gpt-4o-mini", "GPT-4o Mini"},
          {"gpt-4.1", "GPT-4.1"},
          {"gpt-4.1-nano", "GPT-4.1 Nano"},
          {"gpt-4.1-mini", "GPT-4.1 Mini"},
          {"claude-sonnet-4", "Claude Sonnet 4"},
          {"claude-opus-4", "Claude Opus 4"},
          {"claude-haiku-3.5", "Claude Haiku 3.5"},
          {"deepseek-v4-pro", "DeepSeek Pro"},
          {"deepseek-v4-flash", "DeepSeek Flash"},
          {"gemini-2.5-pro", "Gemini 2.5 Pro"},
          {"gemini-2.5-flash", "Gemini 2.5 Flash"}};
}

Result<ChatResponse> OpenCodeProvider::Chat(const Context& ctx, const std::string& model,
                                            const std::vector<Message>& messages) {
  return chatCompletion({kOpenCode, apiKey_, client_, endpoint_}, ctx, model, messages);
}

Status OpenCodeProvider::ChatStreamEvents(const Context& ctx, const std::string& model,
                                          const std::vector<Message>& messages,
                                          const StreamEventCallback& onEvent) {
  return chatCompletionStream({kOpenCode, apiKey_, client_, endpoint_}, ctx, model, messages,
                              onEvent);
}

Result<std::vector<Model>> OpenCodeProvider::ListModels(const Context& ctx) {
  Result<std::vector<Model>> listed = listModelsFromAPI(ctx);
  // The listing's error is dropped here, so a caller cannot tell the built-in list from a fetched
  // one.
  if (listed && !listed->empty()) return listed;
  return defaultModels();
}

Result<std::vector<Model>> OpenCodeProvider::listModelsFromAPI(const Context& ctx) const {
  Result<http::Request> request = buildRequest(kOpenCode.prefix, "GET", endpoint_ + "/models");
  if (!request) return std::unexpected(request.error());
  request->headers.set("Authorization", "Bearer " + apiKey_);
  Result<http::Response> response =
      sendRequest(kOpenCode.prefix, client_, ctx, *request, StatusText::CodeOnly);
  if (!response) return std::unexpected(response.error());
  wire::ModelsResponse answer;
  if (Status st = decodeBody(kOpenCode.prefix, *response, answer); !st)
    return std::unexpected(st.error());
  std::vector<Model> models;
  models.reserve(answer.Data.size());
  // The listing's identifier fills both fields, so a fetched "gpt-4o" is shown as "gpt-4o", not as
  // "GPT-4o" from the built-in list.
  for (const wire::ListedModel& m : answer.Data) models.push_back({m.ID, m.ID});
  return models;
}

Status OpenCodeProvider::ValidateKey(const Context& ctx) {
  // Stays 0 when no HTTP status was received, which separates an unreachable service from one that
  // answered with an error. Chat has no way to hand the status out, so chatCompletion is called
  // directly. For example, 429 counts as an accepted key, 401 does not.
  int status = 0;
  Result<ChatResponse> answer =
      chatCompletion({kOpenCode, apiKey_, client_, endpoint_}, ctx, defaultModels().front().ID,
                     {{"user", "ping"}}, &status);
  if (answer) return {};
  // No answer at all, or a refusal of the key. Any other answer (a model the gateway does not
  // serve, a rate limit, an empty answer) came from a service that accepted the key.
  if (status == 0 || status == 401 || status == 403) return std::unexpected(answer.error());
  return {};
}

}  // namespace calyra::providers
