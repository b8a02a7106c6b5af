#pragma once

// What DeepSeekProvider and OpenCodeProvider share: the chat-completions request, its whole
// and streamed answers. The two differ only in the points of ChatDialect and in their model
// lists and key checks, which they implement themselves.

#include <string>
#include <string_view>
#include <vector>

#include "internal/context/context.h"
#include "internal/http/client.h"
#include "internal/http/response.h"
#include "internal/providers/provider.h"

namespace calyra::providers {

struct ChatDialect {
  std::string_view prefix;  // of every error text: "deepseek", "opencode"
  bool noChoicesFails;      // a whole answer without choices: error, or empty text
  bool emptyKeyOmitted;     // an empty key sends no Authorization header (else "Bearer ")
};

// A provider's fields, lent for one call.
struct ChatTarget {
  const ChatDialect& dialect;
  const std::string& apiKey;
  const http::Client& client;
  const std::string& endpoint;  // base URL; "/chat/completions" is appended as plain text
};

// Sends the chat request (streamed or not) and checks its status; the answer is left unread.
Result<http::Response> sendChatCompletion(const ChatTarget& target, const Context& ctx,
                                          const std::string& model,
                                          const std::vector<Message>& messages, bool stream,
                                          int* status = nullptr);

// A non-streamed chat. `status`, when given, receives the code of the answer if one arrived
// (0 otherwise), so that a key check can tell a refusal from other failures.
Result<ChatResponse> chatCompletion(const ChatTarget& target, const Context& ctx,
                                    const std::string& model, const std::vector<Message>& messages,
                                    int* status = nullptr);

Status chatCompletionStream(const ChatTarget& target, const Context& ctx, const std::string& model,
                            const std::vector<Message>& messages,
                            const StreamEventCallback& onEvent);

}  // namespace calyra::providers
