#include "internal/providers/stream.h"

#include <string>
#include <vector>

#include "internal/codec/json.h"
#include "internal/providers/chat_chunk_shape.h"
#include "internal/providers/stream_fields.h"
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
enum ClaudeSlot { kEventType, kDeltaType, kDeltaText, kErrorType, kErrorMessage };
constexpr Shape kClaudeString[] = {Shape::text(kEventType), Shape::text(kDeltaType),
                                   Shape::text(kDeltaText), Shape::text(kErrorType),
                                   Shape::text(kErrorMessage)};
constexpr ShapeField kClaudeDeltaFields[] = {{"type", &kClaudeString[kDeltaType]},
                                             {"text", &kClaudeString[kDeltaText]}};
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
  std::string_view type, deltaType, deltaText, errorType, errorMessage;
};

// A Claude event, or false when the payload is not one.
bool claudeEvent(std::string_view payload, PickedFields& picked, wire::ClaudeStreamEvent& decoded,
                 ClaudeEventText& event) {
  switch (pickFields(payload, kClaudeEvent, picked)) {
    case Picked::Invalid:
      return false;
    case Picked::Unusual:
      if (!decodePayload(payload, decoded)) return false;
      event = {decoded.Type, decoded.Delta.Type, decoded.Delta.Text, decoded.Error.Type,
               decoded.Error.Message};
      return true;
    case Picked::Done:
      break;
  }
  std::string_view* const target[] = {&event.type, &event.deltaType, &event.deltaText,
                                      &event.errorType, &event.errorMessage};
  for (std::size_t i = 0; i < picked.size(); ++i) *target[picked.slot(i)] = picked.text(i);
  return true;
}

Status passOn(std::string_view text, const ChunkCallback& onChunk) {
  const std::string piece(text);  // most pieces are short enough to need no allocation
  return onChunk(piece);
}

}  // namespace

Result<http::Next> decodeClaudeLine(std::string_view line, const ChunkCallback& onChunk) {
  std::string_view payload;
  if (!payloadOf(line, payload)) return http::Next::More;
  PickedFields picked;
  wire::ClaudeStreamEvent decoded;
  ClaudeEventText event;
  if (!claudeEvent(payload, picked, decoded, event)) return http::Next::More;
  if (event.type == "content_block_delta" && event.deltaType == "text_delta") {
    if (Status st = passOn(event.deltaText, onChunk); !st) return std::unexpected(st.error());
  } else if (event.type == "error") {
    // A failed answer must not look like a complete one.
    return fail("claude: stream error: " + std::string(event.errorType) + ": " +
                std::string(event.errorMessage));
  }
  return http::Next::More;
}

Result<http::Next> decodeChatLine(std::string_view line, const ChunkCallback& onChunk) {
  std::string_view payload;
  if (!payloadOf(line, payload)) return http::Next::More;
  if (payload == "[DONE]") return http::Next::Stop;
  // Each choice's delta content in order; empty ones are not passed on.
  PickedFields picked;
  switch (pickFields(payload, chat_chunk::kChunk, picked)) {
    case Picked::Invalid:
      return http::Next::More;
    case Picked::Unusual: {
      wire::StreamChunk chunk;
      if (!decodePayload(payload, chunk)) return http::Next::More;
      for (const wire::StreamChoice& choice : chunk.Choices) {
        if (choice.Delta.Content.empty()) continue;
        if (Status st = onChunk(choice.Delta.Content); !st) return std::unexpected(st.error());
      }
      return http::Next::More;
    }
    case Picked::Done:
      break;
  }
  for (std::size_t i = 0; i < picked.size(); ++i) {
    if (picked.text(i).empty()) continue;
    if (Status st = passOn(picked.text(i), onChunk); !st) return std::unexpected(st.error());
  }
  return http::Next::More;
}

Result<http::Next> StreamParser::feed(std::string_view bytes) {
  if (stopped_) return http::Next::Stop;
  Result<http::Next> next =
      lines_.feed(bytes, [this](std::string_view line) { return decode_(line, onChunk_); });
  if (next && *next == http::Next::Stop) stopped_ = true;
  return next;
}

Status StreamParser::finish() {
  if (stopped_) return {};
  Result<http::Next> next =
      lines_.finish([this](std::string_view line) { return decode_(line, onChunk_); });
  if (!next) return std::unexpected(next.error());
  stopped_ = true;
  return {};
}

Status readStream(http::Response& response, LineDecoder decode, const ChunkCallback& onChunk) {
  StreamParser parser(decode, onChunk);
  if (Status st = response.read([&parser](std::string_view bytes) { return parser.feed(bytes); });
      !st)
    return st;
  return parser.finish();
}

}  // namespace calyra::providers
