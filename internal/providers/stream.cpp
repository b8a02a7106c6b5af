#include "internal/providers/stream.h"

#include <string>
#include <vector>

#include "internal/codec/json.h"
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

constexpr Shape kChatContent = Shape::text(0);
constexpr ShapeField kChatDeltaFields[] = {{"content", &kChatContent}};
constexpr Shape kChatDelta = Shape::record(kChatDeltaFields);
constexpr ShapeField kChatChoiceFields[] = {{"delta", &kChatDelta}};
constexpr Shape kChatChoice = Shape::record(kChatChoiceFields);
constexpr Shape kChatChoices = Shape::list(&kChatChoice);
constexpr ShapeField kChatChunkFields[] = {{"choices", &kChatChoices}};
constexpr Shape kChatChunk = Shape::record(kChatChunkFields);

// A Claude event, or false when the payload is not one.
bool claudeEvent(std::string_view payload, wire::ClaudeStreamEvent& event) {
  std::vector<PickedField> picked;
  switch (pickFields(payload, kClaudeEvent, picked)) {
    case Picked::Invalid:
      return false;
    case Picked::Unusual:
      return decodePayload(payload, event);
    case Picked::Done:
      break;
  }
  std::string* const target[] = {&event.Type, &event.Delta.Type, &event.Delta.Text,
                                 &event.Error.Type, &event.Error.Message};
  for (PickedField& f : picked) *target[f.slot] = std::move(f.value);
  return true;
}

// The delta contents of a chunk's choices in order (some may be empty); false when the payload
// is not a chunk.
bool chatContents(std::string_view payload, std::vector<std::string>& contents) {
  std::vector<PickedField> picked;
  switch (pickFields(payload, kChatChunk, picked)) {
    case Picked::Invalid:
      return false;
    case Picked::Unusual: {
      wire::StreamChunk chunk;
      if (!decodePayload(payload, chunk)) return false;
      for (wire::StreamChoice& choice : chunk.Choices)
        contents.push_back(std::move(choice.Delta.Content));
      return true;
    }
    case Picked::Done:
      break;
  }
  for (PickedField& f : picked) contents.push_back(std::move(f.value));
  return true;
}

}  // namespace

Result<http::Next> decodeClaudeLine(std::string_view line, const ChunkCallback& onChunk) {
  std::string_view payload;
  if (!payloadOf(line, payload)) return http::Next::More;
  wire::ClaudeStreamEvent event;
  if (!claudeEvent(payload, event)) return http::Next::More;
  if (event.Type == "content_block_delta" && event.Delta.Type == "text_delta") {
    if (Status st = onChunk(event.Delta.Text); !st) return std::unexpected(st.error());
  } else if (event.Type == "error") {
    // A failed answer must not look like a complete one.
    return fail("claude: stream error: " + event.Error.Type + ": " + event.Error.Message);
  }
  return http::Next::More;
}

Result<http::Next> decodeChatLine(std::string_view line, const ChunkCallback& onChunk) {
  std::string_view payload;
  if (!payloadOf(line, payload)) return http::Next::More;
  if (payload == "[DONE]") return http::Next::Stop;
  std::vector<std::string> contents;
  if (!chatContents(payload, contents)) return http::Next::More;
  for (const std::string& content : contents) {
    if (content.empty()) continue;
    if (Status st = onChunk(content); !st) return std::unexpected(st.error());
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
