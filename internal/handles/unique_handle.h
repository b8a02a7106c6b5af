#pragma once

#include <utility>

namespace calyra {

// Owns one C handle: a pointer or a descriptor, released by `Release` unless it holds `Empty`.
// Move-only; the handle's own thread rules still apply (most C handles belong to one thread at
// a time). `Release`'s result is ignored: where a release can fail in a way that matters
// (close of a written file, sqlite3_close), call it through release() and check it there.
template <class T, auto Release, T Empty = T{}>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(T handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Empty)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, Empty));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  T get() const { return handle_; }
  explicit operator bool() const { return handle_ != Empty; }

  // Gives the handle up without releasing it.
  [[nodiscard]] T release() { return std::exchange(handle_, Empty); }
  void reset(T handle = Empty) {
    if (handle_ != Empty) Release(handle_);
    handle_ = handle;
  }
  // For C calls that hand a new handle back through an out-parameter: releases what is held
  // and returns the place to write to.
  T* out() {
    reset();
    return &handle_;
  }

 private:
  T handle_ = Empty;
};

}  // namespace calyra
