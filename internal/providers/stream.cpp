#include "internal/providers/stream.h"

#include <string>
#include <vector>

#include "internal/codec/json.h"
#include "internal/providers/chat_chunk_shape.h"
#include "internal/providers/stream_fields.h"
#include "internal/providers/stream_usage.h"
#include "internal/providers/wire.h"

namespace calyra::providers {
namespace {

constexpr std::string_view kData = "data: ";

// The payload of a "data: " line, or false for every other line.
bool payloadOf(std::string_view line, std::string_view& payload) {
  if (line.size() < kData.size() || !line.starts_with(kData)) return false;
  payload = line.substr(kData.size());
  return true;
}

// Decodes a payload into a fresh record; false when it is not JSON of that form.
template <class Record>
bool decodePayload(std::string_view payload, Record& out) {
  Result<codec::Json> json = codec::parse(payload);
  return json && codec::decode(*json, out, "");
}

// The fields the decoders read, as the records of wire.h name them.
enum ClaudeSlot {
  kEventType,
  kDeltaType,
  kDeltaText,
  kDeltaThinking,
  kDeltaStopReason,
  kErrorType,
  kErrorMessage
};
constexpr Shape kClaudeString[] = {Shape::text(kEventType),       Shape::text(kDeltaType),
                                   Shape::text(kDeltaText),       Shape::text(kDeltaThinking),
                                   Shape::text(kDeltaStopReason), Shape::text(kErrorType),
                                   Shape::text(kErrorMessage)};
constexpr ShapeField kClaudeDeltaFields[] = {{"type", &kClaudeString[kDeltaType]},
                                             {"text", &kClaudeString[kDeltaText]},
                                             {"thinking", &kClaudeString[kDeltaThinking]},
                                             {"stop_reason", &kClaudeString[kDeltaStopReason]}};
constexpr ShapeField kClaudeErrorFields[] = {{"type", &kClaudeString[kErrorType]},
                                             {"message", &kClaudeString[kErrorMessage]}};
constexpr Shape kClaudeDelta = Shape::record(kClaudeDeltaFields);
constexpr Shape kClaudeError = Shape::record(kClaudeErrorFields);
constexpr ShapeField kClaudeEventFields[] = {
    {"type", &kClaudeString[kEventType]}, {"delta", &kClaudeDelta}, {"error", &kClaudeError}};
constexpr Shape kClaudeEvent = Shape::record(kClaudeEventFields);

// The fields of a Claude event that the decoder reads, as views into the payload, into
// `picked` or into `decoded` (the record, for payloads of unusual form).
struct ClaudeEventText {
  std::string_view type, deltaType, deltaText, deltaThinking, deltaStopReason, errorType,
      errorMessage;
};

// A Claude event, or false when the payload is not one.
bool claudeEvent(std::string_view payload, PickedFields& picked, wire::ClaudeStreamEvent& decoded,
                 ClaudeEventText& event) {
  switch (pickFields(payload, kClaudeEvent, picked)) {
    case Picked::Invalid:
      return false;
    case Picked::Unusual:
      if (!decodePayload(payload, decoded)) return false;
      event = {decoded.Type,           decoded.Delta.Type,       decoded.Delta.Text,
               decoded.Delta.Thinking, decoded.Delta.StopReason, decoded.Error.Type,
               decoded.Error.Message};
      return true;
    case Picked::Done:
      break;
  }
  std::string_view* const target[] = {
      &event.type,          &event.deltaType,       &event.deltaText,
      &event.deltaThinking, &event.deltaStopReason, &event.errorType,
      &event.errorMessage};
  for (std::size_t i = 0; i < picked.size(); ++i) *target[picked.slot(i)] = picked.text(i);
  return true;
}

// The events of one chat choice's fields, as the record decoder gives them.
Status chatChoiceEvents(const wire::StreamChoice& choice, const StreamEventCallback& onEvent) {
  const std::string& reasoning = choice.Delta.ReasoningContent.empty()
                                     ? choice.Delta.Reasoning
                                     : choice.Delta.ReasoningContent;
  if (!reasoning.empty())
    if (Status st = onEvent(StreamEvent::reasoningPiece(reasoning)); !st) return st;
  if (!choice.Delta.Content.empty())
    if (Status st = onEvent(StreamEvent::textPiece(choice.Delta.Content)); !st) return st;
  if (!choice.FinishReason.empty())
    if (Status st = onEvent(StreamEvent::finish(choice.FinishReason)); !st) return st;
  return {};
}

// The events of the picked fields of a chat chunk, in the order of the payload.
Status chatPickedEvents(const PickedFields& picked, const StreamEventCallback& onEvent) {
  // A gateway that sends the reasoning under both names would have it twice: the first name
  // wins for the whole chunk.
  bool hasReasoningContent = false;
  for (std::size_t i = 0; i < picked.size(); ++i)
    if (picked.slot(i) == chat_chunk::kReasoningContentSlot && !picked.text(i).empty())
      hasReasoningContent = true;
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const std::string_view text = picked.text(i);
    if (text.empty()) continue;
    StreamEvent event;
    switch (picked.slot(i)) {
      case chat_chunk::kContentSlot:
        event = StreamEvent::textPiece(text);
        break;
      case chat_chunk::kReasoningContentSlot:
        event = StreamEvent::reasoningPiece(text);
        break;
      case chat_chunk::kReasoningSlot:
        if (hasReasoningContent) continue;
        event = StreamEvent::reasoningPiece(text);
        break;
      default:
        event = StreamEvent::finish(text);
        break;
    }
    if (Status st = onEvent(event); !st) return st;
  }
  return {};
}

Result<http::Next> failWith(const Status& st) {
  return std::unexpected(st.error());
}

}  // namespace

Result<http::Next> decodeClaudeLine(std::string_view line, const StreamEventCallback& onEvent) {
  std::string_view payload;
  if (!payloadOf(line, payload)) return http::Next::More;
  PickedFields picked;
  wire::ClaudeStreamEvent decoded;
  ClaudeEventText event;
  if (!claudeEvent(payload, picked, decoded, event)) return http::Next::More;
  if (event.type == "content_block_delta") {
    Status st;
    if (event.deltaType == "text_delta")
      st = onEvent(StreamEvent::textPiece(event.deltaText));
    else if (event.deltaType == "thinking_delta" && !event.deltaThinking.empty())
      st = onEvent(StreamEvent::reasoningPiece(event.deltaThinking));
    if (!st) return failWith(st);
  } else if (event.type == "message_start" || event.type == "message_delta") {
    // Rare lines: the usage is read from the whole document.
    if (TokenUsage usage = claudeUsage(payload); !usage.empty())
      if (Status st = onEvent(StreamEvent::usageReport(usage)); !st) return failWith(st);
    if (!event.deltaStopReason.empty())
      if (Status st = onEvent(StreamEvent::finish(event.deltaStopReason)); !st) return failWith(st);
  } else if (event.type == "error") {
    // A failed answer must not look like a complete one.
    return fail("claude: stream error: " + std::string(event.errorType) + ": " +
                std::string(event.errorMessage));
  }
  return http::Next::More;
}

Result<http::Next> decodeChatLine(std::string_view line, const StreamEventCallback& onEvent) {
  std::string_view payload;
  if (!payloadOf(line, payload)) return http::Next::More;
  if (payload == "[DONE]") return http::Next::Stop;
  PickedFields picked;
  switch (pickFields(payload, chat_chunk::kChunk, picked)) {
    case Picked::Invalid:
      return http::Next::More;
    case Picked::Unusual: {
      wire::StreamChunk chunk;
      if (decodePayload(payload, chunk)) {
        for (const wire::StreamChoice& choice : chunk.Choices)
          if (Status st = chatChoiceEvents(choice, onEvent); !st) return failWith(st);
        break;
      }
      // Not a chunk: nothing of it is read, its usage neither.
      wire::StreamTextChunk text;
      if (!decodePayload(payload, text)) return http::Next::More;
      for (const wire::StreamTextChoice& choice : text.Choices) {
        if (choice.Delta.Content.empty()) continue;
        if (Status st = onEvent(StreamEvent::textPiece(choice.Delta.Content)); !st)
          return failWith(st);
      }
      break;
    }
    case Picked::Done:
      if (Status st = chatPickedEvents(picked, onEvent); !st) return failWith(st);
      break;
  }
  // Often on a last chunk whose choices are empty.
  if (mayCarryUsage(payload))
    if (TokenUsage usage = chatUsage(payload); !usage.empty())
      if (Status st = onEvent(StreamEvent::usageReport(usage)); !st) return failWith(st);
  return http::Next::More;
}

Result<http::Next> StreamParser::feed(std::string_view bytes) {
  if (stopped_) return http::Next::Stop;
  Result<http::Next> next =
      lines_.feed(bytes, [this](std::string_view line) { return decode_(line, onEvent_); });
  if (next && *next == http::Next::Stop) stopped_ = true;
  return next;
}

Status StreamParser::finish() {
  if (stopped_) return {};
  Result<http::Next> next =
      lines_.finish([this](std::string_view line) { return decode_(line, onEvent_); });
  if (!next) return std::unexpected(next.error());
  stopped_ = true;
  return {};
}

Status readStream(http::Response& response, LineDecoder decode,
                  const StreamEventCallback& onEvent) {
  StreamParser parser(decode, onEvent);
  if (Status st = response.read([&parser](std::string_view bytes) { return parser.feed(bytes); });
      !st)
    return st;
  return parser.finish();
}

}  // namespace calyra::providers
