/*
 * Covers the steps that turn a package.json or go.mod into the text shown under its heading. The
 * two extract functions work on a string and return the piece they find, or an empty string. The
 * two expand functions take a path, show the file's text in a fence and append the extracted
 * pieces under bold titles. The expected strings are exact, and several pin results that a real
 * JSON or go.mod parser would not give.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/scanner/steps.h"
#include "tests/scanner/tree.h"

namespace calyra::scanner {
namespace {

using testing::TempTree;

// The search goes from the key to a colon, on to the next opening bracket, and then counts depth
// until it is back at zero. In {"x":"}"} the quoted brace already brings the depth from 1 to 0, so
// the section ends inside the string. In {"x":[1}] the depth runs 1, 2, 1, 0 although the kinds do
// not pair up.
TEST(ExtractJSONSection, CountsBracketsInPlainText) {
  struct Case {
    std::string text, key, section;
  };
  const Case cases[] = {
      {R"({"dependencies":{"a":"1"}})", "dependencies", R"({"a":"1"})"},
      {R"({"dependencies" : {"a":{"b":[1,2]}},"z":{}})", "dependencies", R"({"a":{"b":[1,2]}})"},
      {R"({"scripts":["a","b"]})", "scripts", R"(["a","b"])"},
      {R"({"a":1})", "dependencies", ""},                 // no key
      {R"({"dependencies"})", "dependencies", ""},        // no colon after it
      {R"({"dependencies":{"a":1)", "dependencies", ""},  // runs out
      {R"({"dependencies":"none","scripts":{"b":"c"}})", "dependencies", R"({"b":"c"})"},
      {R"({"dependencies":{"x":"}"},"y":1})", "dependencies", R"({"x":"})"},  // quotes untracked
      {R"({"dependencies":{"x":[1}]})", "dependencies", R"({"x":[1}])"},  // kinds not told apart
      {R"({"dependencies":"a"],"b":{"c":1}})", "dependencies", ""},       // depth below zero
      {R"({"devDependencies":{"d":1},"dependencies":{"p":2}})", "dependencies", R"({"p":2})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractJSONSection(c.text, c.key), c.section) << c.key << " in " << c.text;
  }
}

TEST(ExpandPackageJSON, SectionsInOrderFromTheWholeText) {
  TempTree tree;
  // The padding alone is longer than the 2000 bytes shown, so "dependencies" lies wholly in the
  // part cut off. Its section must appear all the same, and come first although its key is last in
  // the text.
  const std::string padding(2100, ' ');
  const std::string text = R"({"scripts":{"b":"vite"},"devDependencies":{"v":"5"},)" + padding +
                           R"("dependencies":{"r":"19"}})";
  const std::string path = tree.write("package.json", text);
  EXPECT_EQ(expandPackageJSON(path), "```json\n" + text.substr(0, 2000) +
                                         "\n... (truncated)\n```"
                                         "\n\n**Dependencies:**\n```json\n{\"r\":\"19\"}\n```"
                                         "\n\n**Dev Dependencies:**\n```json\n{\"v\":\"5\"}\n```"
                                         "\n\n**Scripts:**\n```json\n{\"b\":\"vite\"}\n```");
}

TEST(ExpandPackageJSON, MissingKeysAndStringDependencies) {
  TempTree tree;
  // With no dev dependencies or scripts in the text, their titles are left out too, not shown with
  // an empty fence.
  const std::string plain = R"({"name":"x","dependencies":{"a":"1"}})";
  EXPECT_EQ(expandPackageJSON(tree.write("a/package.json", plain)),
            "```json\n" + plain + "\n```\n\n**Dependencies:**\n```json\n{\"a\":\"1\"}\n```");

  // The next bracket after a string value opens the scripts: shown under both headings.
  const std::string quirk = R"({"dependencies":"none","scripts":{"b":"c"}})";
  EXPECT_EQ(expandPackageJSON(tree.write("b/package.json", quirk)),
            "```json\n" + quirk +
                "\n```"
                "\n\n**Dependencies:**\n```json\n{\"b\":\"c\"}\n```"
                "\n\n**Scripts:**\n```json\n{\"b\":\"c\"}\n```");
  EXPECT_EQ(expandPackageJSON(tree.path("missing.json")), "(could not read)");
}

TEST(ExpandGoMod, DirectiveLinesThenFirstRequireBlock) {
  TempTree tree;
  const std::string path = tree.write("go.mod",
                                      "module example.com/app\n"
                                      "\n"
                                      "go 1.21\r\n"
                                      "toolchain go1.22.0\n"
                                      "require example.com/single v1.0.0\n"
                                      "\n"
                                      "require (\n"
                                      "\texample.com/a v1.2.3\r\n"
                                      "\texample.com/b v0.1.0 // indirect\n"
                                      ")\n"
                                      "\n"
                                      "  require (\n"
                                      "\texample.com/c v2.0.0\n"
                                      ")\n");
  // The directive part keeps the module, go and require lines as written, with indentation and
  // "\r", and drops "toolchain" and blank lines. The second block's opening line is therefore
  // listed here, but its entry for example.com/c appears nowhere, because just the first block is
  // extracted.
  EXPECT_EQ(expandGoMod(path),
            "```\n"
            "module example.com/app\n"
            "go 1.21\r\n"
            "require example.com/single v1.0.0\n"
            "require (\n"
            "  require (\n"
            "\n```"
            "\n\n**Require:**\n```\n"
            "\texample.com/a v1.2.3\r\n"
            "\texample.com/b v0.1.0 // indirect\n"
            "\n```");
  // A file without a require block gets no "Require" part at all.
  EXPECT_EQ(expandGoMod(tree.write("bare/go.mod", "module m\n")), "```\nmodule m\n\n```");
  EXPECT_EQ(expandGoMod(tree.path("missing/go.mod")), "(could not read)");
}

// A one-line require is not a block, and the space before the bracket is optional. In the fourth
// case the inner opening line is skipped and the indented " )" closes the block, so "c v3" stays
// out. With no closing line, the empty piece after the last newline is kept as a line, which gives
// the second "\n". An empty first block ends the search, so "b v2" is not returned.
TEST(ExtractRequireBlock, Cases) {
  struct Case {
    std::string text, block;
  };
  const Case cases[] = {
      {"module m\nrequire x v1\n", ""},
      {"require(\n a v1\n)\n", " a v1\n"},
      {"require (\r\n\ta v1\r\n)\r\n\tb v2\n", "\ta v1\r\n"},
      {"require (\n\ta v1\n  require (\n\tb v2\n )\n\tc v3\n", "\ta v1\n\tb v2\n"},
      {"require (\n\ta v1\n", "\ta v1\n\n"},  // no closing line: runs to the end
      {"require (\n)\nrequire (\n\tb v2\n)\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(extractRequireBlock(c.text), c.block) << c.text;
}

// The limit is inclusive, and a cut may split a character: "é" limited to 1 byte leaves 0xC3.
// Empty text fits even a limit of 0 and gets no marker.
TEST(Truncate, CutsByBytes) {
  EXPECT_EQ(truncate("abc", 3), "abc");
  EXPECT_EQ(truncate("abcd", 3), "abc\n... (truncated)");
  EXPECT_EQ(truncate("\xC3\xA9", 1), "\xC3\n... (truncated)");
  EXPECT_EQ(truncate("", 0), "");
}

}  // namespace
}  // namespace calyra::scanner
