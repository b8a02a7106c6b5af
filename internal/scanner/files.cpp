#include "internal/scanner/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "internal/errors/os_error.h"

namespace calyra::scanner {
namespace {

constexpr std::size_t kReadChunk = std::size_t{64} << 10;
// Bytes of directory records fetched per system call: a few hundred names at a time.
constexpr std::size_t kListingBatch = std::size_t{32} << 10;

bool holdsNul(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

}  // namespace

EntryKind lookUp(const std::string& path) {
  struct stat st {};
  if (holdsNul(path) || ::stat(path.c_str(), &st) != 0) return EntryKind::missing;
  return S_ISDIR(st.st_mode) ? EntryKind::directory : EntryKind::other;
}

bool entryExists(const std::string& path) {
  struct stat st {};
  return !holdsNul(path) && ::lstat(path.c_str(), &st) == 0;
}

Result<std::string> readPrefix(const std::string& path, std::size_t limit) {
  if (holdsNul(path)) return std::unexpected(osError("open", path, EINVAL));
  // O_NONBLOCK: opening a pipe without a writer would otherwise wait for one, and reading a
  // pipe or device whose writer is idle would wait for data.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::unexpected(osError("open", path, errno));

  std::string out;
  // A regular file's size is known: one read of the right size, no regrowing on the way.
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    out.reserve(std::min(limit, static_cast<std::size_t>(st.st_size) + 1));
  }
  while (out.size() < limit) {
    const std::size_t have = out.size();
    const std::size_t want = std::min(limit - have, std::max(kReadChunk, out.capacity() - have));
    ssize_t n = 0;
    int err = 0;
    out.resize_and_overwrite(have + want, [&](char* data, std::size_t) {
      n = ::read(fd.get(), data + have, want);
      err = errno;
      return have + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    });
    if (n < 0) {
      if (err == EINTR) continue;
      if (err == EAGAIN || err == EWOULDBLOCK) break;  // nothing more at hand
      return std::unexpected(osError("read", path, err));
    }
    if (n == 0) break;
  }
  return out;
}

NameReader::NameReader(Fd fd)
    : fd_(std::move(fd)), buffer_(std::make_unique_for_overwrite<char[]>(kListingBatch)) {}

std::optional<NameReader> NameReader::open(const std::string& dir) {
  if (holdsNul(dir)) return std::nullopt;
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return NameReader(std::move(fd));
}

bool NameReader::refill() {
  while (true) {
    const ssize_t n = ::getdents64(fd_.get(), buffer_.get(), kListingBatch);
    if (n < 0 && errno == EINTR) continue;
    // Zero at the end, -1 on an error: either way the listing ends here.
    if (n <= 0) return false;
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

std::optional<std::string_view> NameReader::next() {
  while (true) {
    if (pos_ == end_ && !refill()) return std::nullopt;
    // The kernel aligns each record for this structure.
    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.get() + pos_);
    pos_ += entry->d_reclen;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    return name;
  }
}

}  // namespace calyra::scanner
