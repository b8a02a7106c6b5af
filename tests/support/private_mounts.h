#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace calyra::testing {

// Puts this process in a mount namespace of its own, whose mounts nobody else sees and which go
// when it ends. Needs root (as the tests run here and in CI) and a process with one thread:
// call it from a static initialiser, before main. False when it is not possible.
bool enterPrivateMounts();

// A mount over `dir` for the life of the object; unmounted (lazily) when it goes. Made only in a
// process that entered its private mounts. ok() says whether it was made, error() why not.
class TestMount {
 public:
  // A tmpfs of `bytes` at `dir` (which must exist).
  static TestMount tmpfs(const std::filesystem::path& dir, std::size_t bytes);
  // `path` (a file or directory) over itself, read-only.
  static TestMount readOnly(const std::filesystem::path& path);

  TestMount(TestMount&& other) noexcept;
  TestMount& operator=(TestMount&&) = delete;
  ~TestMount();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  TestMount(std::filesystem::path at, std::string error)
      : at_(std::move(at)), error_(std::move(error)) {}
  std::filesystem::path at_;
  std::string error_;
};

}  // namespace calyra::testing
