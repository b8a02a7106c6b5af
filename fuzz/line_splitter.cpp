// The stream line reader: any cut of the bytes gives the same lines and the same failure as
// the bytes whole, and both agree with the rule written in line_splitter.h.
//
// A byte 0xFF followed by a count n stands for n KiB of 'x', so inputs reach the line limit;
// inputs inflate to at most 256 KiB so that runs stay quick.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "internal/http/line_splitter.h"

namespace {

using calyra::Result;
using calyra::http::LineSplitter;
using calyra::http::Next;

struct Outcome {
  std::vector<std::string> lines;
  bool failed = false;
  bool operator==(const Outcome&) const = default;
};

std::string inflate(std::string_view data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (static_cast<unsigned char>(data[i]) == 0xFF && i + 1 < data.size() &&
        out.size() < (std::size_t{256} << 10)) {
      out.append(std::size_t{static_cast<unsigned char>(data[++i])} * 1024, 'x');
    } else {
      out += data[i];
    }
  }
  return out;
}

// The sink asks to stop after `stopAfter` lines (never when 0).
Outcome split(const std::vector<std::string_view>& pieces, std::size_t stopAfter) {
  Outcome out;
  LineSplitter splitter;
  auto sink = [&](std::string_view line) -> Result<Next> {
    out.lines.emplace_back(line);
    return out.lines.size() == stopAfter ? Next::Stop : Next::More;
  };
  for (std::string_view piece : pieces) {
    Result<Next> next = splitter.feed(piece, sink);
    if (!next) {
      FUZZ_CHECK(next.error().text() == "read body: line longer than 65536 bytes");
      out.failed = true;
      return out;
    }
    if (*next == Next::Stop) return out;
  }
  FUZZ_CHECK(splitter.finish(sink).has_value());
  return out;
}

// The rule itself: lines end at LF, one CR before it is dropped, a non-empty rest is a last
// line (its trailing CR dropped too); a line with its end may be at most kMaxLine bytes, and
// kMaxLine bytes waiting without an LF already fail.
Outcome reference(std::string_view text, std::size_t stopAfter) {
  Outcome out;
  auto emit = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.lines.emplace_back(line);
    return out.lines.size() == stopAfter;
  };
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      if (text.size() >= LineSplitter::kMaxLine) {
        out.failed = true;
        return out;
      }
      emit(text);
      return out;
    }
    if (lf + 1 > LineSplitter::kMaxLine) {
      out.failed = true;
      return out;
    }
    if (emit(text.substr(0, lf))) return out;
    text.remove_prefix(lf + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the line after which the sink stops.
  const std::size_t stopAfter = data[0] % 8;
  const std::string text = inflate({reinterpret_cast<const char*>(data) + 1, size - 1});

  const Outcome want = reference(text, stopAfter);
  FUZZ_CHECK(split({text}, stopAfter) == want);
  FUZZ_CHECK(split(fuzz::pseudoRandomPieces(text), stopAfter) == want);
  if (text.size() <= 4096) FUZZ_CHECK(split(fuzz::bytePieces(text), stopAfter) == want);
  return 0;
}
