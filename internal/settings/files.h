#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "internal/errors/error.h"

namespace calyra::settings {

// Small file-system steps with errors worded as "<op> <path>: <reason>". Any thread may call
// them; none keeps state.

// The file's first `limit` bytes (the whole of a shorter file), or std::nullopt when it does
// not exist.
Result<std::optional<std::string>> readFileIfExists(const std::filesystem::path& path,
                                                    std::size_t limit);

// Writes `data` in place: truncates an existing file (which keeps its mode) or creates one with
// `mode` (less the umask).
Status writeFile(const std::filesystem::path& path, std::string_view data, unsigned mode);

// Replaces `path` whole: writes a temporary file beside it, flushes it to disk, renames it over
// `path` and flushes the directory, so a crash leaves either the old or the new content. An
// existing file's mode carries over; a new file gets `mode`.
Status replaceFile(const std::filesystem::path& path, std::string_view data, unsigned mode);

}  // namespace calyra::settings
