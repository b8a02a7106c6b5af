/*
 * Converts JSON into checked token counts and stream events into JSON records. Both tokenCount and
 * memberOf take a null pointer and answer with nothing, so lookups through nested objects can be
 * chained and tested once at the end.
 */
#include "internal/providers/stream_event.h"

namespace calyra::providers {

// Tests whether a count is present, not its value: a later 0 replaces an earlier 12, while an
// empty field keeps the 12.
void TokenUsage::merge(const TokenUsage& later) {
  if (later.Input) Input = later.Input;
  if (later.Output) Output = later.Output;
  if (later.Cached) Cached = later.Cached;
}

std::optional<std::int64_t> tokenCount(const codec::Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    // Compared while still unsigned, so a value above the int64 range is refused before the cast
    // could turn it negative.
    if (n <= static_cast<std::uint64_t>(kMaxTokenCount)) return static_cast<std::int64_t>(n);
    return std::nullopt;
  }
  if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    if (n >= 0 && n <= kMaxTokenCount) return n;
  }
  return std::nullopt;
}

const codec::Json* memberOf(const codec::Json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  // The last of repeated keys wins, as the record decoder has it.
  const codec::Json* found = nullptr;
  for (const auto& [name, value] : object->items())
    if (codec::keysMatch(name, key)) found = &value;
  return found;
}

codec::Json factJson(const StreamEvent& event) {
  codec::Json out = codec::Json::object();
  switch (event.kind) {
    case StreamEvent::Kind::Text:
      out["kind"] = "text";
      // Copied, so the JSON does not depend on a view that ends with the callback.
      out["text"] = std::string(event.text);
      break;
    case StreamEvent::Kind::Reasoning:
      out["kind"] = "reasoning";
      out["text"] = std::string(event.text);
      break;
    case StreamEvent::Kind::Usage:
      out["kind"] = "usage";
      if (event.usage.Input) out["input_tokens"] = *event.usage.Input;
      if (event.usage.Output) out["output_tokens"] = *event.usage.Output;
      if (event.usage.Cached) out["cached_tokens"] = *event.usage.Cached;
      break;
    case StreamEvent::Kind::Finish:
      out["kind"] = "finish";
      out["reason"] = std::string(event.text);
      break;
  }
  return out;
}

}  // namespace calyra::providers
