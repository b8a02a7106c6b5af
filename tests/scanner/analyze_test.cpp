/*
 * Pins the exact text that AnalyzePath returns for a missing path, a single file and a directory.
 * Each test builds its own TempTree on disk, so none depends on what another left behind.
 * HomeScope sets what "~/" stands for while it is alive, and must therefore exist before the call
 * under test. Most expectations compare the whole result, so a changed blank line, fence or
 * heading fails them; the ordering test compares headings alone.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "internal/codec/json.h"
#include "internal/scanner/scanner.h"
#include "internal/scanner/steps.h"
#include "tests/scanner/tree.h"

namespace calyra::scanner {
namespace {

using testing::HomeScope;
using testing::TempTree;

// The marker comes on top of the byte limit and is not counted in it: a cut file shows its full
// 8000 or 2000 bytes and then this text. Its leading newline puts it on a line of its own.
const std::string kMarker = "\n... (truncated)";

// Reduces an analysis to its section headings, so that order can be compared without the bodies. A
// line inside a shown file that began with "### " would be taken for a heading too, so the files
// used with this helper must not hold one.
std::vector<std::string> headings(const std::string& analysis) {
  std::vector<std::string> out;
  std::istringstream lines(analysis);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("### ")) out.push_back(line);
  }
  return out;
}

TEST(AnalyzePath, WorkedExampleIsByteExact) {
  TempTree tree;
  tree.write("app/package.json", "{\"name\":\"app\",\"dependencies\":{\"left-pad\":\"1.3.0\"}}\n");
  tree.write("app/README.md", "Demo app\n");
  const std::string dir = tree.path("app");
  // The blank line before a closing fence comes from the file's own final newline plus the one
  // added after the content. The extracted dependencies end in a bracket, with no newline, so
  // their fence follows at once.
  EXPECT_EQ(AnalyzePath(dir), "Directory: " + dir +
                                  "\n"
                                  "\n"
                                  "## Detected\n"
                                  "\n"
                                  "### Node.js package (package.json)\n"
                                  "```json\n"
                                  "{\"name\":\"app\",\"dependencies\":{\"left-pad\":\"1.3.0\"}}\n"
                                  "\n"
                                  "```\n"
                                  "\n"
                                  "**Dependencies:**\n"
                                  "```json\n"
                                  "{\"left-pad\":\"1.3.0\"}\n"
                                  "```\n"
                                  "\n"
                                  "### README (README.md)\n"
                                  "```\n"
                                  "Demo app\n"
                                  "\n"
                                  "```\n"
                                  "\n");
}

TEST(AnalyzePath, TildeAloneIsNotExpandedAndTildeSlashIsHome) {
  TempTree tree;
  HomeScope home(tree.root());
  EXPECT_EQ(AnalyzePath("~"), "Path not found: ~");
  // The expanded home is printed without the typed trailing slash, hence the bare tree.root().
  EXPECT_EQ(AnalyzePath("~/"),
            "Directory: " + tree.root() + "\n\n## Detected\n\nNo project files found.\n");
}

TEST(AnalyzePath, MissingPathIsShownAsTyped) {
  TempTree tree;
  {
    // The inner block ends this home before the next HomeScope starts, so the two settings never
    // overlap.
    HomeScope home(tree.root());
    EXPECT_EQ(AnalyzePath("~/nowhere/x.txt"), "Path not found: ~/nowhere/x.txt");
    EXPECT_EQ(AnalyzePath(tree.path("gone")), "Path not found: " + tree.path("gone"));
    EXPECT_EQ(AnalyzePath(""), "Path not found: ");
  }
  // The file does exist in the directory that served as home above, so the last result comes from
  // having no home and not from an absent file.
  tree.write("x.txt", "x");
  HomeScope noHome(std::nullopt);
  EXPECT_EQ(AnalyzePath("~/x.txt"), "Path not found: ~/x.txt");
}

TEST(AnalyzePath, NulBytePathNamesNothing) {
  // The C look-up would stop at the NUL and analyse a different path.
  TempTree tree;
  tree.write("real.txt", "secret");
  // The explicit length of 5 keeps the NUL in the string; built from the bare literal, the suffix
  // would end before its first character. The message must give back the NUL and ".png" as well.
  const std::string typed = tree.path("real.txt") + std::string("\0.png", 5);
  EXPECT_EQ(AnalyzePath(typed), "Path not found: " + typed);
}

TEST(AnalyzePath, FileShowsNameAsTypedAndCutsAt8000Bytes) {
  TempTree tree;
  HomeScope home(tree.root());
  const std::string exact(8000, 'a');
  // One byte more than the limit, 8001 in all, with a different last letter so that the dropped
  // byte is recognisable.
  const std::string over = std::string(8000, 'b') + "c";
  tree.write("src/exact.txt", exact);
  tree.write("src/over.txt", over);
  EXPECT_EQ(AnalyzePath("~/src/exact.txt"), "File: exact.txt\n```\n" + exact + "\n```");
  EXPECT_EQ(AnalyzePath(tree.path("src/over.txt")),
            "File: over.txt\n```\n" + std::string(8000, 'b') + kMarker + "\n```");
  // Trailing separators of the typed path are ignored for the name.
  EXPECT_EQ(AnalyzePath("~/src/./exact.txt/"), "File: exact.txt\n```\n" + exact + "\n```");
  // An empty file still gets both fences, and the newline added after its empty content leaves one
  // blank line between them.
  tree.write("empty", "");
  EXPECT_EQ(AnalyzePath("~/empty"), "File: empty\n```\n\n```");
}

// A file shown as part of a directory has a limit of 2000 bytes, against 8000 for a file named
// directly. Exactly 2000 bytes pass unmarked, while 2001 bring the marker. The calls go straight
// to scanDirectory.
TEST(AnalyzePath, ShownFileCutsAt2000Bytes) {
  TempTree tree;
  tree.write("exact/README.md", std::string(2000, 'r'));
  tree.write("over/README.md", std::string(2001, 'r'));
  EXPECT_EQ(scanDirectory(tree.path("exact")),
            "Directory: " + tree.path("exact") +
                "\n\n## Detected\n\n### README (README.md)\n```\n" + std::string(2000, 'r') +
                "\n```\n\n");
  EXPECT_EQ(scanDirectory(tree.path("over")),
            "Directory: " + tree.path("over") + "\n\n## Detected\n\n### README (README.md)\n```\n" +
                std::string(2000, 'r') + kMarker + "\n```\n\n");
}

TEST(AnalyzePath, EmptyDirectory) {
  TempTree tree;
  const std::string dir = tree.mkdir("empty");
  EXPECT_EQ(AnalyzePath(dir), "Directory: " + dir + "\n\n## Detected\n\nNo project files found.\n");
}

TEST(AnalyzePath, SectionsFollowTableOrderThenNameOrder) {
  TempTree tree;
  for (const char* name :
       {"README.md", "docker-compose.yaml", "docker-compose.yml", "tauri.conf.json", "Cargo.toml",
        ".eslintrc.json", "eslint.config.js", "vite.config.ts", "vite.config.js", "tsconfig.json",
        "next.config.mjs", "next.config.Z", "tailwind.css", "unrelated.txt"}) {
    // The one-line body "x" cannot be mistaken for a heading by headings().
    tree.write(std::string("p/") + name, "x\n");
  }
  tree.mkdir("p/astro.config.d");  // entries of any kind match a pattern
  const std::string out = AnalyzePath(tree.path("p"));
  // Table order shows where it differs from byte order: "docker-compose.yml" precedes
  // "docker-compose.yaml", and "eslint.config.js" precedes ".eslintrc.json". Names matched by one
  // pattern are sorted by byte, so "next.config.Z" comes before "next.config.mjs", upper case
  // being lower in ASCII. "unrelated.txt" yields no heading.
  EXPECT_EQ(headings(out), (std::vector<std::string>{
                               "### Rust crate (Cargo.toml)",
                               "### Tauri config (tauri.conf.json)",
                               "### Docker Compose (docker-compose.yml)",
                               "### Docker Compose (docker-compose.yaml)",
                               "### README (README.md)",
                               "### Next.js config (next.config.Z)",
                               "### Next.js config (next.config.mjs)",
                               "### TypeScript config (tsconfig.json)",
                               "### Vite config (vite.config.js)",
                               "### Vite config (vite.config.ts)",
                               "### Tailwind CSS (tailwind.css)",
                               "### Astro config (astro.config.d)",
                               "### ESLint config (eslint.config.js)",
                               "### ESLint config (.eslintrc.json)",
                           }));
  // An entry that matches but has no readable content keeps its heading, with the placeholder
  // standing unfenced in place of the body.
  EXPECT_NE(out.find("### Astro config (astro.config.d)\n(could not read)\n\n"), std::string::npos);
  EXPECT_FALSE(out.ends_with("No project files found.\n"));
}

TEST(AnalyzePath, DirectoriesAndDanglingLinksUnderKnownNames) {
  TempTree tree;
  // A directory under a known file name counts as found, so the section appears even though there
  // is no text to show.
  tree.mkdir("p/package.json");
  const std::string dir = tree.path("p");
  EXPECT_EQ(AnalyzePath(dir), "Directory: " + dir +
                                  "\n\n## Detected\n\n"
                                  "### Node.js package (package.json)\n(could not read)\n\n");

  // A known file is looked up through links; a plain pattern only needs the entry itself.
  tree.symlink("missing-target", "q/package.json");
  tree.symlink("missing-target", "q/tsconfig.json");
  EXPECT_EQ(AnalyzePath(tree.path("q")),
            "Directory: " + tree.path("q") +
                "\n\n## Detected\n\n### TypeScript config (tsconfig.json)\n(could not read)\n\n");
}

TEST(AnalyzePath, LinkToDirectoryIsAnalysedAsDirectory) {
  TempTree tree;
  HomeScope home(tree.root());
  tree.write("real/Gemfile", "gem 'rails'\n");
  tree.symlink("real", "link");
  // Both spellings of the path must lead to this same body; just the "Directory:" line differs
  // between them.
  const std::string body =
      "\n\n## Detected\n\n### Ruby Gemfile (Gemfile)\n```\ngem 'rails'\n\n```\n\n";
  // Cleaned when expanded from "~/", kept as received otherwise.
  EXPECT_EQ(AnalyzePath("~//link/"), "Directory: " + tree.path("link") + body);
  EXPECT_EQ(AnalyzePath(tree.root() + "//link/"), "Directory: " + tree.root() + "//link/" + body);
}

TEST(AnalyzePath, PatternCharactersInDirectoryPartActAsPatterns) {
  TempTree tree;
  // The two config files differ in extension and content, so the result reveals which directory
  // the patterns really read: the sibling "pq", while the Dockerfile still comes from "p[q]".
  tree.write("p[q]/vite.config.js", "bracketed\n");
  tree.write("p[q]/Dockerfile", "FROM scratch\n");
  tree.write("pq/vite.config.ts", "plain\n");
  const std::string dir = tree.path("p[q]");
  // Known files are looked up literally; patterns read "p[q]" as a class matching "pq".
  EXPECT_EQ(AnalyzePath(dir), "Directory: " + dir +
                                  "\n\n## Detected\n\n"
                                  "### Dockerfile (Dockerfile)\n```\nFROM scratch\n\n```\n\n"
                                  "### Vite config (vite.config.ts)\n```\nplain\n\n```\n\n");
}

TEST(AnalyzePath, CutInsideMultiByteCharacterCrossesBridgeAsValidJson) {
  // 7999 letters and the first byte of "é" fill the 8000 bytes exactly, which leaves a lone 0xC3
  // just before the marker.
  TempTree tree;
  // "é" is two bytes; the limit falls between them.
  const std::string file = tree.write("utf8.txt", std::string(7999, 'a') + "\xC3\xA9 tail");
  const std::string analysis = AnalyzePath(file);
  // Checks first that the analysis itself still carries the broken byte. Without it the JSON steps
  // below would pass without having tested anything, hence ASSERT and not EXPECT.
  ASSERT_NE(analysis.find("a\xC3" + kMarker), std::string::npos);

  std::string encoded;
  ASSERT_NO_THROW(encoded = codec::dump(codec::Json(analysis)));
  const auto decoded = codec::parse(encoded);  // the parser accepts only valid UTF-8
  ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
  const std::string text = decoded->get<std::string>();
  // EF BF BD is U+FFFD, the replacement character, in UTF-8. It stands in for the lone 0xC3, and
  // the text around it survives the round trip.
  EXPECT_NE(text.find("a\xEF\xBF\xBD" + kMarker), std::string::npos);
}

}  // namespace
}  // namespace calyra::scanner
