/*
 * Creates directory chains by recursing to the nearest existing ancestor and making each level on
 * the way back, and probes write permission, turning errno into an Error.
 */
#include "internal/fsys/dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal/errors/os_error.h"

namespace calyra::fsys {

Status makeDirs(const std::filesystem::path& dir, unsigned mode) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(osError("mkdir", dir.native(), ENOTDIR));
  }
  const std::filesystem::path parent = dir.parent_path();
  // Ends the recursion: "a" has an empty parent, and "/" is its own parent.
  if (!parent.empty() && parent != dir) {
    if (auto made = makeDirs(parent, mode); !made) return made;
  }
  if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0) {
    // Saved first, since the stat below may overwrite errno.
    const int err = errno;
    // Another process may have made it in between.
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(osError("mkdir", dir.native(), err));
  }
  return {};
}

Status requireWritable(const std::filesystem::path& path) {
  if (::access(path.c_str(), W_OK) == 0) return {};
  const int err = errno;
  // ENOENT also covers a missing parent directory.
  if (err == ENOENT) return {};
  return fail(osError("write", path.native(), err));
}

}  // namespace calyra::fsys
