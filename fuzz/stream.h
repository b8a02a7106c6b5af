#pragma once

// Shared by the two stream decoder targets: the streamed body through StreamParser whole, in
// pseudo-random pieces and byte by byte must give the same pieces and the same ending. The
// first input byte picks the piece whose callback fails (never when 0); that failure must come
// back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "internal/providers/stream.h"

namespace fuzz {

struct StreamOutcome {
  std::vector<std::string> pieces;
  std::string error;  // empty when the answer ended well
  bool stopped = false;
  bool operator==(const StreamOutcome&) const = default;
};

inline constexpr std::string_view kCallbackFailure = "fuzz: callback refused the piece";

inline StreamOutcome parseStream(calyra::providers::LineDecoder decode,
                                 const std::vector<std::string_view>& body, std::size_t failAt) {
  StreamOutcome out;
  calyra::providers::ChunkCallback onChunk = [&](const std::string& piece) -> calyra::Status {
    out.pieces.push_back(piece);
    if (out.pieces.size() == failAt) return calyra::fail(std::string(kCallbackFailure));
    return {};
  };
  calyra::providers::StreamParser parser(decode, onChunk);
  for (std::string_view bytes : body) {
    calyra::Result<calyra::http::Next> next = parser.feed(bytes);
    if (!next) {
      out.error = next.error().text();
      return out;
    }
    if (*next == calyra::http::Next::Stop) {
      out.stopped = true;
      // Once stopped the parser takes nothing more.
      FUZZ_CHECK(parser.feed("data: {}\n").value() == calyra::http::Next::Stop);
      FUZZ_CHECK(parser.finish().has_value());
      return out;
    }
  }
  if (calyra::Status st = parser.finish(); !st) out.error = st.error().text();
  return out;
}

inline StreamOutcome checkStream(calyra::providers::LineDecoder decode, const std::uint8_t* data,
                                 std::size_t size) {
  if (size == 0) return {};
  const std::size_t failAt = data[0] % 4;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const StreamOutcome whole = parseStream(decode, {body}, failAt);
  FUZZ_CHECK(parseStream(decode, pseudoRandomPieces(body), failAt) == whole);
  if (body.size() <= 2048) FUZZ_CHECK(parseStream(decode, bytePieces(body), failAt) == whole);
  // The callback's failure is returned as it was given.
  FUZZ_CHECK((failAt != 0 && whole.pieces.size() == failAt) == (whole.error == kCallbackFailure));
  return whole;
}

}  // namespace fuzz
