/*
 * Puts a conversation to a chat-completions endpoint and returns the answer whole or as events.
 * Both entry points go through sendChatCompletion, which builds the JSON body and headers and lets
 * only a 200 answer through; chatCompletion then decodes the body into one record, while
 * chatCompletionStream hands it to readStream with decodeChatLine.
 */
#include "internal/providers/chat_completions.h"

#include "internal/codec/json.h"
#include "internal/providers/call.h"
#include "internal/providers/stream.h"
#include "internal/providers/wire.h"

namespace calyra::providers {

Result<http::Response> sendChatCompletion(const ChatTarget& target, const Context& ctx,
                                          const std::string& model,
                                          const std::vector<Message>& messages, bool stream,
                                          int* status) {
  codec::Json body = codec::Json::object();
  body["model"] = model;
  body["messages"] = codec::encode(messages);  // every role as given, "system" included
  body["stream"] = stream;

  Result<http::Request> request = buildRequest(
      target.dialect.prefix, "POST", target.endpoint + "/chat/completions", codec::dump(body));
  if (!request) return std::unexpected(request.error());
  if (!target.apiKey.empty() || !target.dialect.emptyKeyOmitted)
    request->headers.set("Authorization", "Bearer " + target.apiKey);
  request->headers.set("Content-Type", "application/json");
  if (stream) request->headers.set("Accept", "text/event-stream");
  return sendRequest(target.dialect.prefix, target.client, ctx, *request, StatusText::WithBody,
                     status);
}

Result<ChatResponse> chatCompletion(const ChatTarget& target, const Context& ctx,
                                    const std::string& model, const std::vector<Message>& messages,
                                    int* status) {
  // Cleared first because sendRequest writes the code only once an answer has arrived; a request
  // that cannot be built or sent thus leaves 0, not a stale value.
  if (status) *status = 0;
  Result<http::Response> response = sendChatCompletion(target, ctx, model, messages, false, status);
  if (!response) return std::unexpected(response.error());
  wire::ChatResponse answer;
  // The code is already stored by now, so an answer that fails to decode returns an error with
  // status at 200.
  if (Status st = decodeBody(target.dialect.prefix, *response, answer); !st)
    return std::unexpected(st.error());
  if (answer.Choices.empty()) {
    if (target.dialect.noChoicesFails)
      return fail(std::string(target.dialect.prefix) + ": no choices");
    return ChatResponse{"", model};
  }
  // Only the first choice is used, and the model is the name asked for, not one read from the
  // answer.
  return ChatResponse{answer.Choices.front().Message.Content, model};
}

Status chatCompletionStream(const ChatTarget& target, const Context& ctx, const std::string& model,
                            const std::vector<Message>& messages,
                            const StreamEventCallback& onEvent) {
  Result<http::Response> response = sendChatCompletion(target, ctx, model, messages, true, nullptr);
  // A refusal ends here, before onEvent has been called.
  if (!response) return std::unexpected(response.error());
  return readStream(*response, decodeChatLine, onEvent);
}

}  // namespace calyra::providers
