/*
 * Gives the test process its own mount namespace and wraps mounts in objects that undo them.
 * enterPrivateMounts() has to succeed before a TestMount is made, or the mounts would land in the
 * shared namespace.
 */
#include "tests/support/private_mounts.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace calyra::testing {

bool enterPrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Mounts made here must not travel back to the parent's namespace.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

namespace {
std::string failure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}
}  // namespace

TestMount TestMount::tmpfs(const std::filesystem::path& dir, std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    return TestMount({}, failure("mount tmpfs"));
  return TestMount(dir, {});
}

TestMount TestMount::readOnly(const std::filesystem::path& path) {
  if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return TestMount({}, failure("bind mount"));
  // A bind mount doesn't take the read-only flag when it is created, so a second call remounts it
  // with the flag.
  if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    // The text is taken before the unmount, which may overwrite errno.
    std::string error = failure("remount read-only");
    ::umount2(path.c_str(), MNT_DETACH);
    return TestMount({}, std::move(error));
  }
  return TestMount(path, {});
}

// Emptying the source path leaves one owner, so the mount is undone once.
TestMount::TestMount(TestMount&& other) noexcept
    : at_(std::exchange(other.at_, {})), error_(std::move(other.error_)) {}

TestMount::~TestMount() {
  if (!at_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace calyra::testing
