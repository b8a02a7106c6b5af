/*
 * Finds and reads token usage in stream payloads. A byte search tells which payloads are worth a
 * parse; the two readers then parse the whole payload and look counts up by name, giving an empty
 * TokenUsage when parsing fails.
 */
#include "internal/providers/stream_usage.h"

#include "internal/codec/json.h"

namespace calyra::providers {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool mayCarryUsage(std::string_view payload) {
  constexpr std::string_view kKey = "\"usage\"";
  // Goes on after a match that is no key or has no object: in {"usage":null,"x":{"usage":{}}} the
  // second one answers true, as depth is not considered.
  for (std::size_t at = payload.find(kKey); at != std::string_view::npos;
       at = payload.find(kKey, at + 1)) {
    std::size_t i = at + kKey.size();
    while (i < payload.size() && isSpace(payload[i])) ++i;
    if (i == payload.size() || payload[i] != ':') continue;
    ++i;
    while (i < payload.size() && isSpace(payload[i])) ++i;
    if (i < payload.size() && payload[i] == '{') return true;
  }
  return false;
}

TokenUsage chatUsage(std::string_view payload) {
  Result<codec::Json> json = codec::parse(payload);
  if (!json) return {};
  const codec::Json* usage = memberOf(&*json, "usage");
  TokenUsage out;
  out.Input = tokenCount(memberOf(usage, "prompt_tokens"));
  out.Output = tokenCount(memberOf(usage, "completion_tokens"));
  out.Cached = tokenCount(memberOf(usage, "prompt_cache_hit_tokens"));
  if (!out.Cached)
    out.Cached = tokenCount(memberOf(memberOf(usage, "prompt_tokens_details"), "cached_tokens"));
  return out;
}

TokenUsage claudeUsage(std::string_view payload) {
  Result<codec::Json> json = codec::parse(payload);
  if (!json) return {};
  const codec::Json* usage = memberOf(&*json, "usage");
  // Only an absent top-level usage leads here; one that is present but null does not.
  if (!usage) usage = memberOf(memberOf(&*json, "message"), "usage");
  TokenUsage out;
  out.Input = tokenCount(memberOf(usage, "input_tokens"));
  out.Output = tokenCount(memberOf(usage, "output_tokens"));
  const auto cacheRead = tokenCount(memberOf(usage, "cache_read_input_tokens"));
  const auto cacheWrite = tokenCount(memberOf(usage, "cache_creation_input_tokens"));
  if (out.Input) {
    // Counts of 10, 2000 read and 300 written give an input of 2310. Each is at most
    // kMaxTokenCount, so the sum cannot overflow, but it can pass that limit and is then dropped.
    const std::int64_t whole = *out.Input + cacheRead.value_or(0) + cacheWrite.value_or(0);
    out.Input = whole <= kMaxTokenCount ? std::optional(whole) : std::nullopt;
  }
  out.Cached = cacheRead;
  return out;
}

}  // namespace calyra::providers
