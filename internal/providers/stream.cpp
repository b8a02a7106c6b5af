#include "internal/providers/stream.h"

#include "internal/codec/json.h"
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

}  // namespace

Result<http::Next> decodeClaudeLine(std::string_view line, const ChunkCallback& onChunk) {
  std::string_view payload;
  if (!payloadOf(line, payload)) return http::Next::More;
  wire::ClaudeStreamEvent event;
  if (!decodePayload(payload, event)) return http::Next::More;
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
  wire::StreamChunk chunk;
  if (!decodePayload(payload, chunk)) return http::Next::More;
  for (const wire::StreamChoice& choice : chunk.Choices) {
    if (choice.Delta.Content.empty()) continue;
    if (Status st = onChunk(choice.Delta.Content); !st) return std::unexpected(st.error());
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
