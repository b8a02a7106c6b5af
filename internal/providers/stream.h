#pragma once

// Streamed answers: bytes in, events out (stream_event.h). A line splitter feeds one of the two
// line decoders (Claude's events, the chat-completions chunks). Pure and incremental, so it is the
// same whether the bytes arrive at once or one by one; the transport only supplies bytes.

#include <string_view>
#include <utility>

#include "internal/errors/error.h"
#include "internal/http/line_splitter.h"
#include "internal/http/response.h"
#include "internal/providers/provider.h"

namespace calyra::providers {

// Decodes one line of a stream and passes its events to `onEvent`. Stop ends the answer
// normally; an error (the callback's, unchanged, or the stream's own) ends it with that error.
using LineDecoder = Result<http::Next> (*)(std::string_view line,
                                           const StreamEventCallback& onEvent);

// Claude: "data: " lines whose event is a content_block_delta of a text_delta give their text
// (also empty) as a text piece, of a thinking_delta their thinking (when not empty) as a
// reasoning piece; message_start and message_delta give their usage, message_delta its
// stop_reason as the finish reason. An "error" event ends the answer with
// "claude: stream error: <type>: <message>". Nothing else ends it early.
Result<http::Next> decodeClaudeLine(std::string_view line, const StreamEventCallback& onEvent);

// Chat completions: "data: [DONE]" ends the answer; other "data: " lines give, in the order of
// the payload, their choices' non-empty delta contents as text pieces, non-empty reasoning
// ("reasoning_content", else "reasoning") as reasoning pieces and non-empty finish reasons;
// then the chunk's usage, when it gives any count.
Result<http::Next> decodeChatLine(std::string_view line, const StreamEventCallback& onEvent);

// Lines that are not "data: " lines, and payloads that are not JSON of the expected form, are
// skipped by both decoders. One thread; not for concurrent use.
class StreamParser {
 public:
  StreamParser(LineDecoder decode, StreamEventCallback onEvent)
      : decode_(decode), onEvent_(std::move(onEvent)) {}
  // Only the text pieces, to `onChunk`.
  StreamParser(LineDecoder decode, ChunkCallback onChunk)
      : StreamParser(decode, textOnly(std::move(onChunk))) {}

  // Passes the events of every line completed by `bytes`; Stop once the answer has ended.
  Result<http::Next> feed(std::string_view bytes);
  // The body has ended: decodes its last line if it had no line end.
  Status finish();

 private:
  http::LineSplitter lines_;
  LineDecoder decode_;
  StreamEventCallback onEvent_;
  bool stopped_ = false;
};

// Reads a streamed answer until its body ends or the decoder stops. Reading errors and the
// callback's errors are returned unchanged.
Status readStream(http::Response& response, LineDecoder decode, const StreamEventCallback& onEvent);

}  // namespace calyra::providers
