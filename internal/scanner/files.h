#pragma once

// The analyzer's file-system access: look-ups, bounded reads, directory listings. Any thread
// may call these. A path holding a NUL byte names nothing (the C calls would silently cut it).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/handles/posix.h"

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

// The names in one directory (without "." and ".."), in the order the directory gives them,
// read a batch at a time so that a large directory is never held as a list of names. Belongs
// to the thread that made it.
class NameReader {
 public:
  // nullopt when the directory cannot be opened.
  static std::optional<NameReader> open(const std::string& dir);

  // The next name, valid until the following call; nullopt at the end. A listing that fails
  // part-way ends there, with the names read so far.
  std::optional<std::string_view> next();

 private:
  explicit NameReader(Fd fd);
  bool refill();

  Fd fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace calyra::scanner
