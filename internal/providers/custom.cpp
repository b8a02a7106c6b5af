/*
 * Implements the provider for a server the user added, which speaks one of two protocols; kind_
 * selects the request, the decoder and the list form on each call. Requests are built by the code
 * the built-in clients use or closely follow it, and answers end in the shared wire records. Since
 * such a server may answer 200 with something else entirely, streams are read by readEventStream
 * and model lists by decodeList, which name that case in their errors. Chats run on client_, lists
 * on listClient_, and ValidateKey is a model listing whose result is thrown away.
 */
#include "internal/providers/custom.h"

#include "internal/http/line_splitter.h"
#include "internal/providers/call.h"
#include "internal/providers/chat_completions.h"
#include "internal/providers/claude.h"
#include "internal/providers/stream.h"
#include "internal/providers/wire.h"

namespace calyra::providers {
namespace {

// The constant in claude.cpp is local to that file, so a change of version has to be made in both
// places.
constexpr std::string_view kClaudeVersion = "2023-06-01";

// Reads an event stream as readStream does, but a 200 answer that carried no "data:" line at
// all (a web page, a JSON error) fails instead of passing for an empty answer.
Status readEventStream(http::Response& response, LineDecoder decode,
                       const StreamEventCallback& onEvent, std::string_view label) {
  // A piece of the body can end in the middle of a line, so the splitter lives outside the read
  // callback and serves all pieces of one answer.
  http::LineSplitter lines;
  bool sawEvent = false;
  bool stopped = false;
  const http::LineSink sink = [&](std::string_view line) -> Result<http::Next> {
    // Noted before decoding, so a data line counts even when its decoding fails or stops the
    // stream; "event:" lines and blank ones do not count.
    if (line.starts_with("data:")) sawEvent = true;
    return decode(line, onEvent);
  };
  Status read = response.read([&](std::string_view bytes) -> Result<http::Next> {
    Result<http::Next> next = lines.feed(bytes, sink);
    if (next && *next == http::Next::Stop) stopped = true;
    return next;
  });
  if (!read) return read;
  // After a Stop, whatever the splitter still holds must not reach the decoder. A body that simply
  // ended may leave a last line without its line end, and finish passes that to sink.
  if (!stopped) {
    if (Result<http::Next> last = lines.finish(sink); !last) return std::unexpected(last.error());
  }
  // Checked only after finish, because a body made of a single unterminated data line shows its
  // event there. A read or decode error has already returned by now and takes precedence.
  if (!sawEvent) return fail(std::string(label) + ": the answer was not an event stream");
  return {};
}

// Reads a model list answer: JSON of the record's form, or a sentence saying what came instead.
template <class Record>
Status decodeList(std::string_view label, http::Response& response, Record& out) {
  std::string body;
  if (Status st = response.readAll(body); !st)
    return fail(std::string(label) + ": decode", st.error());
  // The first character that is not JSON white space decides. An empty body or one starting with
  // "<html>" gets the hint about the base URL, while "{" followed by broken JSON goes on to the
  // parser and comes out as a decode error.
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || (body[first] != '{' && body[first] != '['))
    return fail(std::string(label) +
                ": the model list is not JSON (is the base URL the one that ends in /v1?)");
  Result<codec::Json> json = parseFirstValue(body);
  if (!json) return fail(std::string(label) + ": decode", json.error());
  if (Status d = codec::decode(*json, out, ""); !d)
    return fail(std::string(label) + ": decode", d.error());
  return {};
}

}  // namespace

// The two clients differ only in totalTimeout; setting it on client_ as well would cut off a chat
// or stream that runs longer than 30 seconds.
CustomClient::CustomClient(CustomKind kind, std::string label, std::string apiKey,
                           std::string baseURL)
    : kind_(kind),
      label_(std::move(label)),
      apiKey_(std::move(apiKey)),
      baseURL_(std::move(baseURL)),
      client_(http::ClientOptions{.connectTimeout = kConnectTimeout}),
      listClient_(http::ClientOptions{.connectTimeout = kConnectTimeout,
                                      .totalTimeout = kModelListTimeout}) {}

Result<ChatResponse> CustomClient::Chat(const Context& ctx, const std::string& model,
                                        const std::vector<Message>& messages) {
  if (kind_ == CustomKind::ChatCompletions) {
    // An answer without choices gives an empty text, and an empty key sends no Authorization
    // header. The prefix is a view of label_ and the target refers to this local, so both must
    // last through the call.
    const ChatDialect dialect{label_, false, true};
    return chatCompletion({dialect, apiKey_, client_, baseURL_}, ctx, model, messages);
  }
  Result<http::Response> response = sendClaude(ctx, model, messages, false);
  if (!response) return std::unexpected(response.error());
  wire::ClaudeResponse answer;
  if (Status st = decodeBody(label_, *response, answer); !st) return std::unexpected(st.error());
  return ChatResponse{answer.Content.empty() ? std::string() : answer.Content.front().Text, model};
}

Status CustomClient::ChatStreamEvents(const Context& ctx, const std::string& model,
                                      const std::vector<Message>& messages,
                                      const StreamEventCallback& onEvent) {
  const ChatDialect dialect{label_, false, true};
  // The request of the built-in client of the same protocol; only the reading differs.
  Result<http::Response> response =
      kind_ == CustomKind::ChatCompletions
          ? sendChatCompletion({dialect, apiKey_, client_, baseURL_}, ctx, model, messages, true)
          : sendClaude(ctx, model, messages, true);
  if (!response) return std::unexpected(response.error());
  // The decoder has to match the protocol the request was sent in, so this choice tests the same
  // kind_ as the one above.
  return readEventStream(*response,
                         kind_ == CustomKind::ChatCompletions ? decodeChatLine : decodeClaudeLine,
                         onEvent, label_);
}

Result<std::vector<Model>> CustomClient::ListModels(const Context& ctx) {
  return kind_ == CustomKind::ChatCompletions ? listChatModels(ctx) : listClaudeModels(ctx);
}

Status CustomClient::ValidateKey(const Context& ctx) {
  // This works as a key check only because ListModels passes errors on; a built-in fallback there
  // would let a refused key through. An empty list counts as success.
  Result<std::vector<Model>> models = ListModels(ctx);
  if (!models) return std::unexpected(models.error());
  return {};
}

Result<http::Response> CustomClient::sendClaude(const Context& ctx, const std::string& model,
                                                const std::vector<Message>& messages,
                                                bool stream) const {
  // The path is joined as plain text and relies on baseURL_ having no trailing slash, which
  // checkBaseURL sees to: a base ending in "/v1" gives "/v1/messages".
  Result<http::Request> request = buildRequest(label_, "POST", baseURL_ + "/messages",
                                               claudeRequestBody(model, messages, stream));
  if (!request) return std::unexpected(request.error());
  if (!apiKey_.empty()) request->headers.set("x-api-key", apiKey_);
  request->headers.set("anthropic-version", kClaudeVersion);
  request->headers.set("Content-Type", "application/json");
  return sendRequest(label_, client_, ctx, *request);
}

Result<std::vector<Model>> CustomClient::listChatModels(const Context& ctx) const {
  Result<http::Request> request = buildRequest(label_, "GET", baseURL_ + "/models");
  if (!request) return std::unexpected(request.error());
  if (!apiKey_.empty()) request->headers.set("Authorization", "Bearer " + apiKey_);
  // CodeOnly keeps an error page, as a wrong base URL may well return, out of the message.
  Result<http::Response> response =
      sendRequest(label_, listClient_, ctx, *request, StatusText::CodeOnly);
  if (!response) return std::unexpected(response.error());
  wire::ModelsResponse answer;
  if (Status st = decodeList(label_, *response, answer); !st) return std::unexpected(st.error());
  std::vector<Model> models;
  models.reserve(answer.Data.size());
  // The ID also serves as the display name.
  for (const wire::ListedModel& m : answer.Data) models.push_back({m.ID, m.ID});
  return models;
}

Result<std::vector<Model>> CustomClient::listClaudeModels(const Context& ctx) const {
  Result<http::Request> request = buildRequest(label_, "GET", baseURL_ + "/models");
  if (!request) return std::unexpected(request.error());
  if (!apiKey_.empty()) request->headers.set("x-api-key", apiKey_);
  request->headers.set("anthropic-version", kClaudeVersion);
  // Goes through listClient_ like the other protocol's list, so the total time limit holds for
  // both.
  Result<http::Response> response =
      sendRequest(label_, listClient_, ctx, *request, StatusText::CodeOnly);
  if (!response) return std::unexpected(response.error());
  wire::ClaudeModelsResponse answer;
  if (Status st = decodeList(label_, *response, answer); !st) return std::unexpected(st.error());
  std::vector<Model> models;
  models.reserve(answer.Data.size());
  // The ID stands in for an empty display name, so that the model can still be told apart in a
  // list.
  for (const wire::ClaudeModel& m : answer.Data)
    models.push_back({m.ID, m.DisplayName.empty() ? m.ID : m.DisplayName});
  return models;
}

}  // namespace calyra::providers
