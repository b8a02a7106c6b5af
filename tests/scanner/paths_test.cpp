/*
 * Fixed tables of inputs and exact outputs pin down the path helpers as text operations: home
 * expansion runs under a HOME set afresh for each case, while cleaning, joining and base names are
 * checked directly. No fixture files are made.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "internal/scanner/paths.h"
#include "internal/scanner/steps.h"
#include "tests/scanner/tree.h"

namespace calyra::scanner {
namespace {

TEST(Paths, ExpandPath) {
  struct Case {
    std::optional<std::string> home;
    std::string path, expanded;
  };
  // With HOME "/h/u", "~/../../../etc" becomes "/h/u/../../../etc": two ".." reach the root and
  // the third is dropped, giving "/etc". A relative HOME has no root to stop at, so "home/../../x"
  // keeps one ".." and gives "../x".
  const Case cases[] = {
      {"/h/u", "~", "~"},
      {"/h/u", "~/", "/h/u"},
      {"/h/u", "~other/x", "~other/x"},
      {"/h/u", "/abs//x/", "/abs//x/"},  // only expanded paths are cleaned
      {"/h/u", "rel/./x", "rel/./x"},
      {"/h/u", "~/a//b/./c/../d/", "/h/u/a/b/d"},
      {"/h/u/", "~/x", "/h/u/x"},
      {"/h/u", "~/../../../etc", "/etc"},
      {"/", "~/x", "/x"},
      {"home", "~/../../x", "../x"},
      {"", "~/x", "~/x"},
      {std::nullopt, "~/x", "~/x"},
  };
  for (const Case& c : cases) {
    // Must outlive the call below; its destructor puts HOME back before the next case.
    testing::HomeScope home(c.home);
    EXPECT_EQ(expandPath(c.path), c.expanded)
        << "HOME=" << c.home.value_or("(unset)") << " " << c.path;
  }
}

TEST(Paths, CleanJoinAndBase) {
  EXPECT_EQ(cleanPath(""), ".");
  EXPECT_EQ(cleanPath("/"), "/");
  EXPECT_EQ(cleanPath("//a//b/"), "/a/b");
  EXPECT_EQ(cleanPath("a/.."), ".");
  EXPECT_EQ(cleanPath("../../a/../b"), "../../b");
  EXPECT_EQ(cleanPath("/../a"), "/a");
  EXPECT_EQ(joinPath("/tmp/app/", "vite.config.*"), "/tmp/app/vite.config.*");
  EXPECT_EQ(joinPath("", "x"), "x");
  EXPECT_EQ(joinPath("", ""), "");
  EXPECT_EQ(baseName("~/src/main.go//"), "main.go");
  EXPECT_EQ(baseName("main.go"), "main.go");
  EXPECT_EQ(baseName("///"), "/");
  EXPECT_EQ(baseName(""), ".");
}

}  // namespace
}  // namespace calyra::scanner
