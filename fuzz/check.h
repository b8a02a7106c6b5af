#pragma once

// Shared by the fuzz targets: a property that must hold, and ways to cut an input into the
// pieces a stream might deliver it in.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

// Aborts with the failed condition, so libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

namespace fuzz {

// Cuts `text` at places drawn from its own bytes, so every input gets its own split and a
// crash reproduces from the input alone. Up to 16 pieces; they join to `text`.
inline std::vector<std::string_view> pseudoRandomPieces(std::string_view text) {
  std::uint64_t state = 1469598103934665603ull;  // FNV-1a of the text seeds a simple LCG
  for (unsigned char c : text) state = (state ^ c) * 1099511628211ull;
  std::vector<std::string_view> pieces;
  for (int i = 0; i < 15 && !text.empty(); ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::size_t cut = static_cast<std::size_t>(state >> 33) % (text.size() + 1);
    pieces.push_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  pieces.push_back(text);
  return pieces;
}

// One piece per byte.
inline std::vector<std::string_view> bytePieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t i = 0; i < text.size(); ++i) pieces.push_back(text.substr(i, 1));
  return pieces;
}

}  // namespace fuzz
