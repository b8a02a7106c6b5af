#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace calyra::testing {

// A fresh temporary directory set as HOME for the whole process while the object lives; the
// previous HOME comes back and the directory is removed when it goes. HOME is process-wide,
// so create it on the test's main thread, and only one at a time.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  // path() / ".calyra"
  std::filesystem::path dataDir() const { return dir_ / ".calyra"; }

 private:
  std::filesystem::path dir_;
  std::optional<std::string> previous_;
};

}  // namespace calyra::testing
