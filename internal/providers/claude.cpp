/*
 * Talks to the Claude Messages API. Chat and ChatStreamEvents both go through send, which
 * serialises the converted conversation, adds the key and version headers and yields a response
 * only at status 200; Chat then decodes one record, while the streamed answer goes to readStream
 * with decodeClaudeLine. ListModels hides each failure of listModelsFromAPI behind a built-in
 * list, so ValidateKey relies on a chat instead, whose failures do come through. The methods only
 * read const fields, so no call depends on an earlier one.
 */
#include "internal/providers/claude.h"

#include "internal/codec/json.h"
#include "internal/providers/call.h"
#include "internal/providers/stream.h"
#include "internal/providers/wire.h"

namespace calyra::providers {
namespace {

constexpr std::string_view kPrefix = "claude";
constexpr std::string_view kVersion = "2023-06-01";

}  // namespace

// Roles other than "system" pass through unchecked, and neighbours are not merged: a system
// message followed by a user message gives two "user" entries in a row.
std::vector<claudeMessage> convertToClaude(const std::vector<Message>& messages) {
  std::vector<claudeMessage> out;
  out.reserve(messages.size());
  for (const Message& m : messages)
    out.push_back({m.Role == "system" ? std::string("user") : m.Role, m.Content});
  return out;
}

// CustomClient sends this text too, so a change here alters the requests of both clients.
std::string claudeRequestBody(const std::string& model, const std::vector<Message>& messages,
                              bool stream) {
  codec::Json wireMessages = codec::Json::array();
  for (const claudeMessage& m : convertToClaude(messages))
    wireMessages.push_back({{"role", m.Role}, {"content", m.Content}});
  codec::Json body = codec::Json::object();
  body["model"] = model;
  // The API requires this field on every request; an answer that reaches the limit is cut off
  // there.
  body["max_tokens"] = 4096;
  body["messages"] = std::move(wireMessages);
  body["stream"] = stream;
  return codec::dump(body);
}

ClaudeProvider::ClaudeProvider(std::string apiKey, std::string endpoint)
    : apiKey_(std::move(apiKey)), endpoint_(std::move(endpoint)) {}

std::shared_ptr<ClaudeProvider> NewClaudeProvider(std::string apiKey, std::string endpoint) {
  return std::make_shared<ClaudeProvider>(std::move(apiKey), std::move(endpoint));
}

// The order matters and the list must not be empty: ValidateKey takes front() as the model for its
// test chat.
std::vector<Model> ClaudeProvider::defaultModels() {
  return {{"claude-sonnet-4-20250514", "Claude Sonnet 4"},
          {"claude-opus-4-20250514", "Claude Opus 4"},
          {"claude-haiku-3.5", "Claude Haiku 3.5"}};
}

Result<http::Response> ClaudeProvider::send(const Context& ctx, const std::string& model,
                                            const std::vector<Message>& messages,
                                            bool stream) const {
  Result<http::Request> request =
      buildRequest(kPrefix, "POST", endpoint_, claudeRequestBody(model, messages, stream));
  if (!request) return std::unexpected(request.error());
  request->headers.set("x-api-key", apiKey_);
  request->headers.set("anthropic-version", kVersion);
  request->headers.set("Content-Type", "application/json");
  // No status pointer is passed, so callers see a refusal only as text, with its code and the
  // start of its body.
  return sendRequest(kPrefix, client_, ctx, *request);
}

Result<ChatResponse> ClaudeProvider::Chat(const Context& ctx, const std::string& model,
                                          const std::vector<Message>& messages) {
  Result<http::Response> response = send(ctx, model, messages, false);
  if (!response) return std::unexpected(response.error());
  wire::ClaudeResponse answer;
  if (Status st = decodeBody(kPrefix, *response, answer); !st) return std::unexpected(st.error());
  // Only the first content block's text is returned; an answer without blocks succeeds with an
  // empty text.
  return ChatResponse{answer.Content.empty() ? std::string() : answer.Content.front().Text, model};
}

Status ClaudeProvider::ChatStreamEvents(const Context& ctx, const std::string& model,
                                        const std::vector<Message>& messages,
                                        const StreamEventCallback& onEvent) {
  Result<http::Response> response = send(ctx, model, messages, true);
  if (!response) return std::unexpected(response.error());
  return readStream(*response, decodeClaudeLine, onEvent);
}

Result<std::vector<Model>> ClaudeProvider::ListModels(const Context& ctx) {
  Result<std::vector<Model>> listed = listModelsFromAPI(ctx);
  // An error and an empty list are treated alike and the error's text is dropped here, so even a
  // refused key yields the built-in models.
  if (listed && !listed->empty()) return listed;
  return defaultModels();
}

Result<std::vector<Model>> ClaudeProvider::listModelsFromAPI(const Context& ctx) const {
  Result<http::Request> request = buildRequest(kPrefix, "GET", endpoint_ + "/models?limit=100");
  if (!request) return std::unexpected(request.error());
  request->headers.set("x-api-key", apiKey_);
  request->headers.set("anthropic-version", kVersion);
  Result<http::Response> response = sendRequest(kPrefix, client_, ctx, *request);
  if (!response) return std::unexpected(response.error());
  wire::ClaudeModelsResponse answer;
  if (Status st = decodeBody(kPrefix, *response, answer); !st) return std::unexpected(st.error());
  std::vector<Model> models;
  models.reserve(answer.Data.size());
  for (const wire::ClaudeModel& m : answer.Data) models.push_back({m.ID, m.DisplayName});
  return models;
}

Status ClaudeProvider::ValidateKey(const Context& ctx) {
  // The first built-in model: an identifier the service knows, so that a good key is not
  // turned away for naming an unknown model.
  Result<ChatResponse> answer = Chat(ctx, defaultModels().front().ID, {{"user", "ping"}});
  // An answer with an empty text passes, since Chat succeeds on it; a lost connection fails just
  // as a refused key does.
  if (!answer) return std::unexpected(answer.error());
  return {};
}

}  // namespace calyra::providers
