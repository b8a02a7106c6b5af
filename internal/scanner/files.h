#pragma once

// The analyzer's file-system access: look-ups, bounded reads, directory listings. Any thread
// may call these. A path holding a NUL byte names nothing (the C calls would silently cut it).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "internal/errors/error.h"

namespace calyra::scanner {

enum class EntryKind { missing, directory, other };

// The kind of entry at `path`, following symbolic links; `missing` when the look-up fails.
EntryKind lookUp(const std::string& path);

// Whether an entry named `path` exists, without following a final symbolic link.
bool entryExists(const std::string& path);

// Up to `limit` bytes from the start of the file. The file is opened without blocking, so a
// named pipe, a device or a socket gives only the data it has at hand (a pipe with no writer
// reads as empty) and never stalls the caller.
Result<std::string> readPrefix(const std::string& path, std::size_t limit);

// The names in a directory (without "." and ".."), in the order the directory gives them;
// nullopt when it cannot be opened. A listing that fails part-way gives the names read so far.
std::optional<std::vector<std::string>> listNames(const std::string& dir);

}  // namespace calyra::scanner
