/*
 * Points HOME at a unique new directory, then on destruction restores HOME before deleting the
 * tree, ignoring filesystem errors.
 */
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace calyra::testing {

TempHome::TempHome() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/calyra-home.XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    std::abort();
  }
  dir_ = pattern;
  // Stays empty if HOME was unset, so the destructor unsets it again.
  if (const char* old = std::getenv("HOME")) previous_ = old;
  setenv("HOME", dir_.c_str(), 1);
}

TempHome::~TempHome() {
  if (previous_)
    setenv("HOME", previous_->c_str(), 1);
  else
    unsetenv("HOME");
  std::error_code ec;
  // Tests may leave read-only directories behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Runs before the iterator descends, so the directory can be listed; permissions would follow
    // a symlink to its target.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  // The loop never visits dir_ itself.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace calyra::testing
