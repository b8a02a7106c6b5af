#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/scanner/match.h"
#include "tests/scanner/tree.h"

namespace calyra::scanner {
namespace {

using testing::TempTree;

TEST(MatchName, Cases) {
  struct Case {
    std::string pattern, name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "", true},
      {"*", ".hidden", true},  // a leading "." is an ordinary character
      {"*", "a/b", false},
      {"next.config.*", "next.config.mjs", true},
      {"next.config.*", "next.config.", true},
      {"next.config.*", "next.configjs", false},
      {".eslintrc*", ".eslintrc", true},
      {".eslintrc*", "eslintrc.json", false},
      {"tsconfig.json", "tsconfig.json", true},
      {"tsconfig.json", "tsconfig.jsonx", false},
      {"*.js", "a.js.map", false},
      {"*ab", "aab", true},
      {"a*b*c", "abbbc", true},
      {"a**b", "ab", true},
      {"*x", "yyy", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"?", "/", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},
      {"?", "\xC3", true},  // a stray byte is one character
      {"\xFF", "\xFF", true},
      {"\xFF", "\xFE", false},
      {"[abc]", "b", true},
      {"[a-c]", "d", false},
      {"[a-cx-z]", "y", true},
      {"[^a-c]", "d", true},
      {"[^a-c]", "b", false},
      {"[\\]]", "]", true},
      {"[\\-]", "-", true},
      {"[\xC3\xA9-\xC3\xAB]", "\xC3\xAA", true},
      {"[\xC3\xA9-\xC3\xAA]", "\xC3\xAB", false},
      {"[z-a]", "m", false},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"a\\b", "ab", true},
      {"]", "]", true},
      {"-^", "-^", true},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(wellFormedPattern(c.pattern)) << c.pattern;
    EXPECT_EQ(matchName(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(MatchName, MalformedPatternsMatchNothing) {
  for (const std::string pattern :
       {"\\", "a\\", "[", "[a", "[]", "[^]", "[]a]", "[-a]", "[a-]", "[a-\\", "*[", "x[a-c"}) {
    EXPECT_FALSE(wellFormedPattern(pattern)) << pattern;
    // Names that a lenient reading of the pattern would accept.
    for (const std::string name : {"", "a", "[", "x[", "x[a-c", "\\", "a\\"}) {
      EXPECT_FALSE(matchName(pattern, name)) << pattern << " vs " << name;
    }
  }
}

TEST(Glob, ByteOrderAnyKindAndDirectoryPatterns) {
  TempTree tree;
  for (const char* name : {"B.js", "a.js", ".h.js", "\xC3\xA9.js", "d1/x", "d2/x", "d2/y", "f"}) {
    tree.write(name, "");
  }
  tree.mkdir("c.js");
  tree.symlink("nowhere", "dangling.js");
  const std::string r = tree.root();

  EXPECT_EQ(glob(r + "/*.js"),
            (std::vector<std::string>{r + "/.h.js", r + "/B.js", r + "/a.js", r + "/c.js",
                                      r + "/dangling.js", r + "/\xC3\xA9.js"}));
  EXPECT_EQ(glob(r + "/*/x"), (std::vector<std::string>{r + "/d1/x", r + "/d2/x"}));
  EXPECT_EQ(glob(r + "/d[2-9]/*"), (std::vector<std::string>{r + "/d2/x", r + "/d2/y"}));
  // Without pattern characters: the entry itself, not followed.
  EXPECT_EQ(glob(r + "/dangling.js"), (std::vector<std::string>{r + "/dangling.js"}));
  EXPECT_EQ(glob(r + "/missing"), (std::vector<std::string>{}));
  // An escaped name is matched against the listing.
  EXPECT_EQ(glob(r + "/\\a.js"), (std::vector<std::string>{r + "/a.js"}));
  // Malformed patterns and directories that cannot be listed give nothing.
  EXPECT_EQ(glob(r + "/[.js"), (std::vector<std::string>{}));
  EXPECT_EQ(glob(r + "/f/*"), (std::vector<std::string>{}));
  EXPECT_EQ(glob(r + "/nowhere/*"), (std::vector<std::string>{}));
}

TEST(Glob, ListingSpanningManyBatchesSeesEveryEntryOnce) {
  TempTree tree;
  // Long and short names, so that records of several sizes fill the listing's batches.
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = (i % 3 == 0 ? std::string(100, 'n') : std::string("f")) + "-" +
                             std::to_string(i) + (i % 2 == 0 ? ".js" : ".ts");
    tree.write(name, "");
    if (name.ends_with(".js")) expected.push_back(tree.path(name));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(glob(tree.root() + "/*.js"), expected);
  // "." and ".." are never entries, not even for a pattern that would take them.
  EXPECT_EQ(glob(tree.root() + "/.*"), (std::vector<std::string>{}));
  EXPECT_EQ(glob(tree.root() + "/*").size(), 3000u);
}

TEST(GlobEach, GivesWhatGlobGivesForEachPattern) {
  TempTree tree;
  for (const char* name : {"a.js", "b.ts", ".eslintrc", "d1/x.js", "d2/y.js", "f"}) {
    tree.write(name, "");
  }
  tree.symlink("nowhere", "dangling.js");
  const std::string r = tree.root();
  // Patterns sharing one directory, one repeated, plain names, a pattern in the directory
  // part, malformed ones and directories that cannot be listed.
  const std::vector<std::string> patterns = {
      r + "/*.js",    r + "/.eslintrc*", r + "/*.js",   r + "/dangling.js", r + "/missing",
      r + "/d*/*",    r + "/[.js",       r + "/f/*",    r + "/nowhere/*",   r + "/d1/*.js",
      r + "/*.[jt]s", r + "/\\",         r + "//b.?s/", r + "/./b.?s",      ""};
  std::vector<std::vector<std::string>> each;
  for (const std::string& p : patterns) each.push_back(glob(p));
  EXPECT_EQ(globEach(patterns), each);
  EXPECT_EQ(each[0], (std::vector<std::string>{r + "/a.js", r + "/dangling.js"}));
  EXPECT_EQ(each[5], (std::vector<std::string>{r + "/d1/x.js", r + "/d2/y.js"}));
  EXPECT_EQ(each[10], (std::vector<std::string>{r + "/a.js", r + "/b.ts", r + "/dangling.js"}));
}

}  // namespace
}  // namespace calyra::scanner
