/*
 * Cuts arbitrary chunks of bytes into lines, copying only a line that straddles chunks. Such a
 * line gathers in partial_ across feed calls until its LF arrives; finish hands over what remains,
 * so it belongs after the last feed.
 */
#include "internal/http/line_splitter.h"

namespace calyra::http {
namespace {

std::string_view dropCR(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

Error tooLong() {
  return Error("read body: line longer than " + std::to_string(LineSplitter::kMaxLine) + " bytes");
}

}  // namespace

Result<Next> LineSplitter::feed(std::string_view bytes, const LineSink& sink) {
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      // Reaching the limit without an LF means the line with its end cannot fit.
      if (partial_.size() + bytes.size() >= kMaxLine) return std::unexpected(tooLong());
      partial_.append(bytes);
      return Next::More;
    }
    // The LF counts too: with 65535 bytes held, an LF at index 0 makes 65536 and passes, at index
    // 1 it fails.
    if (partial_.size() + lf + 1 > kMaxLine) return std::unexpected(tooLong());
    Result<Next> next;
    if (partial_.empty()) {
      next = sink(dropCR(bytes.substr(0, lf)));  // the common case: no copy
    } else {
      partial_.append(bytes.substr(0, lf));
      // A CR that ended the previous chunk is already in partial_, so it can be dropped only after
      // joining.
      next = sink(dropCR(partial_));
      partial_.clear();
    }
    if (!next || *next == Next::Stop) return next;
    bytes.remove_prefix(lf + 1);
  }
  return Next::More;
}

Result<Next> LineSplitter::finish(const LineSink& sink) {
  if (partial_.empty()) return Next::More;
  std::string last = std::move(partial_);
  partial_.clear();
  return sink(dropCR(last));
}

}  // namespace calyra::http
