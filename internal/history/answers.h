#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/codec/json.h"

namespace calyra::history {

// How an answer ended.
inline constexpr const char* kComplete = "complete";
inline constexpr const char* kStopped = "stopped";
inline constexpr const char* kFailed = "failed";
inline constexpr const char* kInterrupted = "interrupted";
// Stored in place of an answer that streamed no text.
inline constexpr const char* kEmptyAnswer = "[empty response]";

// Facts about one stored answer, kept beside its message (table message_details). The fields
// after `Error` are left empty until the stream reports them.
struct MessageDetails {
  std::string MessageID;
  std::string Status;  // kComplete, kStopped, kFailed or kInterrupted
  std::string Provider;
  std::string Model;
  std::optional<std::int64_t> FirstPieceMs;  // from the turn's start to its first piece
  std::optional<std::int64_t> DurationMs;    // from the turn's start to its end
  std::optional<std::string> Error;          // why a failed turn failed
  std::optional<std::string> FinishReason;
  std::optional<std::int64_t> InputTokens;
  std::optional<std::int64_t> OutputTokens;
  std::optional<std::int64_t> CachedTokens;
  std::optional<std::string> Reasoning;

  friend bool operator==(const MessageDetails&, const MessageDetails&) = default;
};

// The text of an answer while it streams (table drafts), under the identifier its message
// will take. A draft left at start-up is an answer that a crash cut short.
struct Draft {
  std::string MessageID;
  std::string ProjectID;
  std::string Provider;
  std::string Model;
  std::string Content;
  std::optional<std::int64_t> FirstPieceMs;
  std::int64_t DurationMs = 0;  // from the turn's start to this write
  std::string Reasoning;        // stored as null while empty
};

// The page's form of a list of details: objects with snake-case keys in field order, absent
// values as null; an empty list as null.
codec::Json detailsJson(const std::vector<MessageDetails>& list);

}  // namespace calyra::history
