// Chat-completions chunks: see fuzz/stream.h. Only "[DONE]" stops; the text pieces are never
// empty.

#include "fuzz/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::StreamOutcome out = fuzz::checkStream(calyra::providers::decodeChatLine, data, size);
  for (const std::string& event : out.pieces) FUZZ_CHECK(event[0] != 'T' || event.size() > 1);
  FUZZ_CHECK(out.error.empty() || out.error == fuzz::kCallbackFailure ||
             out.error.starts_with("read body: line longer than"));
  return 0;
}
