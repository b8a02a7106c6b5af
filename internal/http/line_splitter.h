#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/http/sink.h"

namespace calyra::http {

// Splits a byte stream into lines as the bytes arrive. A line ends at LF; a CR just before it is
// removed; what is left when the stream ends is a last line (a trailing CR removed as well).
// A line may be at most kMaxLine bytes long together with its line end: once more bytes than
// that are waiting without an LF, feeding fails with "read body: line longer than 65536 bytes".
// Holds at most kMaxLine bytes between calls. One reader; not for concurrent use.
class LineSplitter {
 public:
  static constexpr std::size_t kMaxLine = 65536;

  // Passes every line completed by `bytes` to `sink`. Stops at the sink's first error or Stop
  // and returns it; later calls after an error or Stop are not expected.
  Result<Next> feed(std::string_view bytes, const LineSink& sink);
  // Ends the stream: passes the unterminated last line, if there is one.
  Result<Next> finish(const LineSink& sink);

 private:
  std::string partial_;
};

}  // namespace calyra::http
