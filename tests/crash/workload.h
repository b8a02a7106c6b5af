#pragma once

// What the crash writer writes, so that the test can rebuild every acknowledged record from its
// acknowledgement alone. Shared by the writer and the test.

#include <cstddef>
#include <string>

#include "internal/settings/config.h"

namespace crash {

// A message's content, made from its identifier: 0 to ~900 bytes.
inline std::string contentOf(const std::string& id) {
  std::size_t h = std::hash<std::string>{}(id);
  return std::string(h % 900, static_cast<char>('a' + h % 26)) + "|" + id;
}

// The settings record of save `seq` in round `round`: files of a few hundred bytes to a few KiB,
// so a torn write would show.
inline calyra::settings::Config configOf(long round, long seq) {
  calyra::settings::Config cfg;
  cfg.Providers.emplace();
  const std::string tag = std::to_string(round) + "." + std::to_string(seq);
  for (long i = 0; i <= seq % 6; ++i) {
    (*cfg.Providers)["provider-" + std::to_string(i)] = {
        "https://example.invalid/" + std::string(200 + static_cast<std::size_t>(i) * 50, 'e'),
        "model-" + tag};
  }
  cfg.DefaultProvider = "provider-0";
  cfg.Appearance = seq % 2 ? "light" : "dark";
  cfg.DefaultLicense = "MIT";
  cfg.DefaultProjectDir = "~/round/" + tag;
  cfg.Font = "Fira Code";
  return cfg;
}

inline constexpr int kMessageThreads = 6;
inline constexpr int kModels = 8;

}  // namespace crash

namespace crash {

// Streaming answers: answer `id` has pieceCount(id) pieces, sent at piecesPerSecond(id)
// (50 to 200), piece i being pieceOf(id, i). Letters, digits and spaces only, so a piece goes
// into a JSON text as it is.
inline std::size_t answerHash(const std::string& id) {
  return std::hash<std::string>{}(id + "#answer");
}
inline int pieceCount(const std::string& id) {
  return 40 + static_cast<int>(answerHash(id) % 400);
}
inline int piecesPerSecond(const std::string& id) {
  return 50 + static_cast<int>(answerHash(id) / 7 % 151);
}
inline std::string pieceOf(const std::string& id, int i) {
  const std::size_t h = std::hash<std::string>{}(id + "#" + std::to_string(i));
  return std::to_string(i) + std::string(1 + h % 30, static_cast<char>('a' + h % 26)) + " ";
}
inline std::string answerOf(const std::string& id) {
  std::string text;
  for (int i = 0; i < pieceCount(id); ++i) text += pieceOf(id, i);
  return text;
}

}  // namespace crash
