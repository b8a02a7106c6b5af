/*
 * Reads and writes whole files through POSIX calls, turning a failed call's errno into an error
 * that names the step and the path. writeFile overwrites in place, while replaceFile fills a
 * temporary file and renames it over the target. The order in replaceFile carries its guarantee:
 * content is flushed before the rename, and the directory after it. Until the rename succeeds,
 * TempFile removes the temporary file on each early return.
 */
#include "internal/settings/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "internal/errors/os_error.h"
#include "internal/handles/posix.h"

namespace calyra::settings {
namespace fs = std::filesystem;

namespace {

// Removes a temporary file unless released.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  // An empty path is the mark for "nothing to remove", so path() is of no use after this call.
  void release() { path_.clear(); }

 private:
  std::string path_;
};

// `path` serves only the error text; replaceFile passes its target, so messages name that file and
// not the temporary one.
Status writeAll(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(osError("write", path.native(), errno));
    }
    // write may accept only part of the data: if it takes 4 of 10 bytes, the next pass offers the
    // other 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<std::optional<std::string>> readFileIfExists(const fs::path& path, std::size_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    // Only ENOENT counts as absent; a file that exists but may not be opened is an error.
    if (errno == ENOENT) return std::optional<std::string>{};
    return fail(osError("open", path.native(), errno));
  }
  std::string text;
  char buf[16384];
  while (text.size() < limit) {
    // Never asks for more than the limit leaves: with a limit of 20000, a full first read of 16384
    // bytes is followed by a request for at most 3616.
    const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, limit - text.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(osError("read", path.native(), errno));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(text));
}

Status writeFile(const fs::path& path, std::string_view data, unsigned mode) {
  // O_TRUNC discards the old content before the first write, so a later failure leaves the file
  // short.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (!fd) return fail(osError("open", path.native(), errno));
  if (auto written = writeAll(fd.get(), data, path); !written) return written;
  // close can report a delayed write error, so its result is checked. release keeps fd from
  // closing the same descriptor again.
  if (::close(fd.release()) != 0) return fail(osError("close", path.native(), errno));
  return {};
}

Status replaceFile(const fs::path& path, std::string_view data, unsigned mode) {
  struct stat st {};
  // 07777 keeps the setuid, setgid and sticky bits along with the permissions.
  if (::stat(path.c_str(), &st) == 0)
    mode = st.st_mode & 07777;
  else if (errno != ENOENT)
    return fail(osError("stat", path.native(), errno));

  fs::path dir = path.parent_path();
  // A bare file name has no parent path; "." lets the directory be opened for the final flush.
  if (dir.empty()) dir = ".";
  std::string name = ".";
  // "config.json" gives ".config.json.XXXXXX". Staying in the target's directory keeps the rename
  // within one file system, where it is atomic.
  name.append(path.filename().native()).append(".XXXXXX");
  std::string pattern = (dir / name).native();
  Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) return fail(osError("open", path.native(), errno));
  // Built after mkostemp, which has written the real name over the X's in `pattern`.
  TempFile temp(pattern);

  // mkostemp creates the file 0600 whatever the umask; give it the mode it is meant to keep.
  if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0)
    return fail(osError("chmod", path.native(), errno));
  if (auto written = writeAll(fd.get(), data, path); !written) return written;
  // Without this flush, a crash after the rename could leave the target name on incomplete
  // content.
  if (::fsync(fd.get()) != 0) return fail(osError("sync", path.native(), errno));
  if (::close(fd.release()) != 0) return fail(osError("close", path.native(), errno));
  if (::rename(temp.path().c_str(), path.c_str()) != 0)
    return fail(osError("rename", path.native(), errno));
  // The temporary name no longer exists, so there is nothing left to unlink.
  temp.release();

  // The rename is durable only once the directory entry is on disk.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // From here on a failure is returned although `path` already holds the new content.
  if (!dirFd) return fail(osError("open", dir.native(), errno));
  if (::fsync(dirFd.get()) != 0) return fail(osError("sync", dir.native(), errno));
  return {};
}

}  // namespace calyra::settings
