#pragma once

// Shared by the two stream decoder targets: the streamed body through StreamParser whole, in
// pseudo-random pieces and byte by byte must give the same events (text and reasoning pieces,
// usage, finish reasons) and the same ending. The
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
  std::vector<std::string> pieces;  // every event, described
  std::string error;                // empty when the answer ended well
  bool stopped = false;
  bool operator==(const StreamOutcome&) const = default;
};

inline constexpr std::string_view kCallbackFailure = "fuzz: callback refused the piece";

// An event as one string, its kind first. Counts are checked as they pass: a usage event
// carries at least one, and each is one that can be real.
inline std::string describe(const calyra::providers::StreamEvent& event) {
  using Kind = calyra::providers::StreamEvent::Kind;
  switch (event.kind) {
    case Kind::Text:
      return "T" + std::string(event.text);
    case Kind::Reasoning:
      FUZZ_CHECK(!event.text.empty());
      return "R" + std::string(event.text);
    case Kind::Finish:
      FUZZ_CHECK(!event.text.empty());
      return "F" + std::string(event.text);
    case Kind::Usage:
      break;
  }
  FUZZ_CHECK(!event.usage.empty());
  std::string out = "U";
  for (const auto& count : {event.usage.Input, event.usage.Output, event.usage.Cached}) {
    FUZZ_CHECK(!count || (*count >= 0 && *count <= calyra::providers::kMaxTokenCount));
    out += count ? std::to_string(*count) + "," : "-,";
  }
  return out;
}

inline StreamOutcome parseStream(calyra::providers::LineDecoder decode,
                                 const std::vector<std::string_view>& body, std::size_t failAt) {
  StreamOutcome out;
  calyra::providers::StreamEventCallback onEvent =
      [&](const calyra::providers::StreamEvent& event) -> calyra::Status {
    out.pieces.push_back(describe(event));
    if (out.pieces.size() == failAt) return calyra::fail(std::string(kCallbackFailure));
    return {};
  };
  calyra::providers::StreamParser parser(decode, onEvent);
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
