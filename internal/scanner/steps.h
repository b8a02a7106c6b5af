#pragma once

// The analyzer's steps, one function each, exposed for the module's own files and its tests.
// All are pure apart from reading the file system; any thread may call them.

#include <cstddef>
#include <string>
#include <string_view>

namespace calyra::scanner {

// Limits, in bytes.
inline constexpr std::size_t kDirectFileLimit = 8000;  // a file that is itself the analysed path
inline constexpr std::size_t kShownFileLimit = 2000;   // a file shown in a directory analysis
// package.json and go.mod are read whole up to this size and treated as ending there.
inline constexpr std::size_t kManifestReadLimit = std::size_t{16} << 20;
inline constexpr std::string_view kTruncationMarker = "\n... (truncated)";

// A path beginning with "~/" joined onto $HOME and cleaned; any other path unchanged.
std::string expandPath(const std::string& path);

// The analysis of the project files found directly in `dir`, headed by `dir` as received.
std::string scanDirectory(const std::string& dir);

// The first kShownFileLimit bytes of a file in a fence, or "(could not read)".
std::string readFirstLines(const std::string& path);

// `text` unchanged when it fits in `limit` bytes; otherwise its first `limit` bytes and the
// truncation marker. The cut may split a multi-byte character.
std::string truncate(std::string_view text, std::size_t limit);

// The raw package.json (cut) followed by its dependency and script sections.
std::string expandPackageJSON(const std::string& path);

// The bracketed value after `"key":`, found by counting brackets in the plain text (strings
// are not tracked); empty when there is none.
std::string extractJSONSection(std::string_view text, std::string_view key);

// The directive lines of a go.mod followed by its first require block.
std::string expandGoMod(const std::string& path);

// The lines of the first `require (` block, each followed by a line feed.
std::string extractRequireBlock(std::string_view text);

}  // namespace calyra::scanner
