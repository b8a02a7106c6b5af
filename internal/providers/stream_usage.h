#pragma once

// Token usage as the services report it in their streams. Rare lines (one or two per answer),
// so they are read as whole JSON documents; every count is checked on its own and one that is
// missing, null, negative, fractional or absurdly large is left out.

#include <string_view>

#include "internal/providers/stream_event.h"

namespace calyra::providers {

// Whether a chat-completions payload may carry a usage object: a key "usage" whose value is an
// object. A cheap look at the bytes that spares parsing the lines that say "usage": null.
bool mayCarryUsage(std::string_view payload);

// A chat-completions chunk's "usage": prompt_tokens, completion_tokens, and the cached part of
// the prompt (DeepSeek's prompt_cache_hit_tokens, or prompt_tokens_details.cached_tokens).
TokenUsage chatUsage(std::string_view payload);

// A Claude event's usage: message_start's message.usage, message_delta's usage. The input is
// the whole prompt (input_tokens with the tokens read from and written to the cache), the
// cached part those read from it.
TokenUsage claudeUsage(std::string_view payload);

}  // namespace calyra::providers
