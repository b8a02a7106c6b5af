#pragma once

// Fixture trees for the analyzer's tests: a temporary directory removed at the end, files with
// exact bytes, links, and a scoped HOME. Single-threaded test use only.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace calyra::scanner::testing {

class TempTree {
 public:
  TempTree() {
    std::string templ = (std::filesystem::temp_directory_path() / "scanner-test.XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = templ;
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  // Writes `content` to `rel`, making parent directories; returns the full path.
  std::string write(const std::string& rel, const std::string& content) const {
    const std::string full = path(rel);
    makeParent(rel);
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }
  std::string mkdir(const std::string& rel) const {
    std::filesystem::create_directories(path(rel));
    return path(rel);
  }
  std::string symlink(const std::string& target, const std::string& rel) const {
    makeParent(rel);
    std::filesystem::create_symlink(target, path(rel));
    return path(rel);
  }
  std::string fifo(const std::string& rel) const {
    makeParent(rel);
    EXPECT_EQ(::mkfifo(path(rel).c_str(), 0600), 0);
    return path(rel);
  }

 private:
  void makeParent(const std::string& rel) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
  }
  std::string root_;
};

// Sets HOME (or unsets it, for nullopt) until the end of the scope.
class HomeScope {
 public:
  explicit HomeScope(const std::optional<std::string>& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    if (home) {
      ::setenv("HOME", home->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~HomeScope() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  HomeScope(const HomeScope&) = delete;
  HomeScope& operator=(const HomeScope&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace calyra::scanner::testing
