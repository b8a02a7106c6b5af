#pragma once

// One typed model of a streamed answer: the events a provider's stream is read into. Answer
// text pieces are the answer itself; reasoning pieces, token usage and the finish reason are
// facts about it that travel beside the text and never become part of it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/codec/json.h"
#include "internal/errors/error.h"

namespace calyra::providers {

// Token counts as a service reported them; a count it did not give, or gave in a form that
// cannot be a count, stays empty.
struct TokenUsage {
  std::optional<std::int64_t> Input;
  std::optional<std::int64_t> Output;
  std::optional<std::int64_t> Cached;

  bool empty() const { return !Input && !Output && !Cached; }
  // Later reports replace earlier ones field by field (a service sends input counts at the
  // start and the output count at the end).
  void merge(const TokenUsage& later);

  friend bool operator==(const TokenUsage&, const TokenUsage&) = default;
};

struct StreamEvent {
  enum class Kind { Text, Reasoning, Usage, Finish };

  Kind kind = Kind::Text;
  // Text and Reasoning: the piece; Finish: the reason as the service wrote it ("stop",
  // "length", "end_turn", "max_tokens", …). Valid only during the callback.
  std::string_view text;
  TokenUsage usage;  // Usage

  static StreamEvent textPiece(std::string_view piece) { return {Kind::Text, piece, {}}; }
  static StreamEvent reasoningPiece(std::string_view piece) { return {Kind::Reasoning, piece, {}}; }
  static StreamEvent usageReport(const TokenUsage& usage) { return {Kind::Usage, {}, usage}; }
  static StreamEvent finish(std::string_view reason) { return {Kind::Finish, reason, {}}; }
};

// Receives the events of a stream in order; an error stops the stream and is returned unchanged.
using StreamEventCallback = std::function<Status(const StreamEvent& event)>;

// The largest count taken as real; anything above it is a fault of the service's report.
inline constexpr std::int64_t kMaxTokenCount = 1'000'000'000;

// A token count from a JSON value: a whole number from 0 to kMaxTokenCount, else nothing.
std::optional<std::int64_t> tokenCount(const codec::Json* value);

// The member `key` of an object, matched without regard to letter case; null when absent or
// when `object` is not an object.
const codec::Json* memberOf(const codec::Json* object, std::string_view key);

// The page's form of a fact (every kind but Text, which travels as "stream-chunk"):
// {"kind":"reasoning","text":…}, {"kind":"usage","input_tokens":…,"output_tokens":…,
// "cached_tokens":…} with only the counts given, {"kind":"finish","reason":…}.
codec::Json factJson(const StreamEvent& event);

}  // namespace calyra::providers
