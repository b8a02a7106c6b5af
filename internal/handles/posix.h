#pragma once

// The owner of a POSIX file descriptor.

#include <unistd.h>

#include "internal/handles/unique_handle.h"

namespace calyra {

namespace handles_detail {
inline void closeFd(int fd) {
  ::close(fd);
}
}  // namespace handles_detail

// An open file descriptor. Where a close can report a delayed write error, close it through
// `::close(fd.release())` and check the result.
using Fd = UniqueHandle<int, handles_detail::closeFd, -1>;

}  // namespace calyra
