#pragma once

// Streamed answers: bytes in, text pieces out. A line splitter feeds one of the two line
// decoders (Claude's events, the chat-completions chunks). Pure and incremental, so it is the
// same whether the bytes arrive at once or one by one; the transport only supplies bytes.

#include <string_view>
#include <utility>

#include "internal/errors/error.h"
#include "internal/http/line_splitter.h"
#include "internal/http/response.h"
#include "internal/providers/provider.h"

namespace calyra::providers {

// Decodes one line of a stream and passes its pieces to `onChunk`. Stop ends the answer
// normally; an error (the callback's, unchanged, or the stream's own) ends it with that error.
using LineDecoder = Result<http::Next> (*)(std::string_view line, const ChunkCallback& onChunk);

// Claude: "data: " lines whose event is a content_block_delta of a text_delta give their text
// (also empty). An "error" event ends the answer with "claude: stream error: <type>: <message>".
// Nothing else ends it early.
Result<http::Next> decodeClaudeLine(std::string_view line, const ChunkCallback& onChunk);

// Chat completions: "data: [DONE]" ends the answer; other "data: " lines give the non-empty
// delta contents of their choices, in order.
Result<http::Next> decodeChatLine(std::string_view line, const ChunkCallback& onChunk);

// Lines that are not "data: " lines, and payloads that are not JSON of the expected form, are
// skipped by both decoders. One thread; not for concurrent use.
class StreamParser {
 public:
  StreamParser(LineDecoder decode, ChunkCallback onChunk)
      : decode_(decode), onChunk_(std::move(onChunk)) {}

  // Passes the pieces of every line completed by `bytes`; Stop once the answer has ended.
  Result<http::Next> feed(std::string_view bytes);
  // The body has ended: decodes its last line if it had no line end.
  Status finish();

 private:
  http::LineSplitter lines_;
  LineDecoder decode_;
  ChunkCallback onChunk_;
  bool stopped_ = false;
};

// Reads a streamed answer until its body ends or the decoder stops. Reading errors and the
// callback's errors are returned unchanged.
Status readStream(http::Response& response, LineDecoder decode, const ChunkCallback& onChunk);

}  // namespace calyra::providers
