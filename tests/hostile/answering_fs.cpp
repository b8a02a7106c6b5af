// A tiny FUSE file system for tests: a directory in which every name is a small file whose
// content is "answered\n". Run in the foreground and single-threaded (`-f -s MOUNTPOINT`), it
// stands for a network mount: stopped with SIGSTOP, every access to it blocks in the kernel
// until it is continued or killed.
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kContent[] = "answered\n";
constexpr off_t kSize = sizeof kContent - 1;

int getattr(const char* path, struct stat* st, fuse_file_info*) {
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
  } else {
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = kSize;
  }
  return 0;
}

int readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOTDIR;
  fill(buf, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buf, "..", nullptr, 0, fuse_fill_dir_flags{});
  fill(buf, "file.txt", nullptr, 0, fuse_fill_dir_flags{});
  return 0;
}

int open(const char*, fuse_file_info*) {
  return 0;
}

int read(const char*, char* buf, size_t size, off_t offset, fuse_file_info*) {
  if (offset >= kSize) return 0;
  const size_t n = std::min<size_t>(size, static_cast<size_t>(kSize - offset));
  std::memcpy(buf, kContent + offset, n);
  return static_cast<int>(n);
}

}  // namespace

int main(int argc, char** argv) {
  fuse_operations ops{};
  ops.getattr = getattr;
  ops.readdir = readdir;
  ops.open = open;
  ops.read = read;
  return fuse_main(argc, argv, &ops, nullptr);
}
