// Claude's streamed events: see fuzz/stream.h. An "error" event ends the answer with a text of
// the stream-error form.

#include "fuzz/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::StreamOutcome out =
      fuzz::checkStream(calyra::providers::decodeClaudeLine, data, size);
  // Nothing but the callback or an error event ends a Claude answer early.
  FUZZ_CHECK(!out.stopped);
  FUZZ_CHECK(out.error.empty() || out.error == fuzz::kCallbackFailure ||
             out.error.starts_with("claude: stream error: ") ||
             out.error.starts_with("read body: line longer than"));
  return 0;
}
