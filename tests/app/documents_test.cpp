/*
 * Checks how the application turns data into documents: a list of messages into one export string,
 * and a project's four texts into Markdown files in a directory named after the project. The
 * export test runs on a bare App. The others share a fixture that starts the stores in a temporary
 * home, may then move the project root through the settings, and look at the disk after a save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace calyra {
namespace {

namespace fs = std::filesystem;
using calyra::testing::fileMode;
using calyra::testing::readFile;
using calyra::testing::TempHome;

history::Message msg(std::string role, std::string content) {
  history::Message m;
  m.Role = std::move(role);
  m.Content = std::move(content);
  return m;
}

TEST(ExportChat, WritesOneBlockPerMessageByteForByte) {
  App app;
  EXPECT_EQ(app.ExportChat({}), "");
  // An empty content keeps the blank lines on both sides of it, hence four line breaks in a row.
  EXPECT_EQ(app.ExportChat({msg("user", "")}), "### user\n\n\n\n---\n\n");
  EXPECT_EQ(app.ExportChat({msg("user", "Hi"), msg("assistant", "Hello")}),
            "### user\n\nHi\n\n---\n\n### assistant\n\nHello\n\n---\n\n");
  // Roles and contents are taken as they are: no capitals, no trimming.
  EXPECT_EQ(app.ExportChat({msg("System", "  a\n\nb \n")}), "### System\n\n  a\n\nb \n\n\n---\n\n");
}

class ProjectFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = app_.startupStores(Context{});
    ASSERT_TRUE(started) << started.error().text();
  }
  void useRoot(std::string setting) {
    settings::Config cfg = settings::DefaultConfig();
    cfg.DefaultProjectDir = std::move(setting);
    ASSERT_TRUE(app_.SaveSettings(cfg));
  }
  // Directory order is unspecified, so the names are sorted; by byte value README.md comes before
  // the lower-case names.
  std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared before the App, so the temporary home exists first and is destroyed last.
  TempHome home_;
  App app_;
};

TEST_F(ProjectFilesTest, WritesAndReplacesTheFourDocumentsUnderTheHomeRoot) {
  // The default root "~/Development" is in the home directory.
  templates::ProjectFiles files{"# demo\n", "agents", "plan", "readme"};
  ASSERT_TRUE(app_.SaveProjectFiles("demo", files));
  const fs::path dir = home_.path() / "Development" / "demo";
  EXPECT_EQ(namesIn(dir),
            (std::vector<std::string>{"README.md", "agents.md", "demo.md", "plan.md"}));
  EXPECT_EQ(readFile(dir / "demo.md"), "# demo\n");
  EXPECT_EQ(readFile(dir / "agents.md"), "agents");
  EXPECT_EQ(readFile(dir / "plan.md"), "plan");
  EXPECT_EQ(readFile(dir / "README.md"), "readme");
  EXPECT_EQ(fileMode(dir), 0755u);
  EXPECT_EQ(fileMode(dir / "plan.md"), 0644u);

  // Shorter texts go over the old files: the seven bytes of "# demo\n" must become just "1", and
  // an empty document becomes an empty file.
  ASSERT_TRUE(app_.SaveProjectFiles("demo", templates::ProjectFiles{"1", "", "3", "4"}));
  EXPECT_EQ(readFile(dir / "demo.md"), "1");
  EXPECT_EQ(readFile(dir / "agents.md"), "");
  EXPECT_EQ(namesIn(dir).size(), 4u);
}

TEST_F(ProjectFilesTest, AbsoluteRootIsUsedAsItStands) {
  useRoot((home_.path() / "a" / "b").string());
  ASSERT_TRUE(app_.SaveProjectFiles("x y", templates::ProjectFiles{"p", "a", "l", "r"}));
  EXPECT_EQ(readFile(home_.path() / "a" / "b" / "x y" / "x y.md"), "p");
}

TEST_F(ProjectFilesTest, RefusesNamesThatAreNotOnePlainComponentAndWritesNothing) {
  useRoot((home_.path() / "root" / "inner").string());
  // The explicit length keeps the zero byte; the literal alone would end at "a", a plain name.
  const std::string names[] = {"", ".", "..", "../x", "a/b", "/abs", std::string("a\0b", 3)};
  for (const auto& name : names) {
    auto saved = app_.SaveProjectFiles(name, templates::ProjectFiles{"p", "a", "l", "r"});
    ASSERT_FALSE(saved) << name;
    EXPECT_EQ(saved.error().text(), "invalid project name: " + name);
  }
  // Even the root is not created. "../x" would resolve to root/x, so it would show here too.
  EXPECT_FALSE(fs::exists(home_.path() / "root"));
  EXPECT_FALSE(fs::exists(home_.path() / "x.md"));
}

TEST_F(ProjectFilesTest, MissingDocumentsWriteNothing) {
  auto saved = app_.SaveProjectFiles("demo", std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), "missing project files");
  EXPECT_FALSE(fs::exists(home_.path() / "Development"));
}

TEST_F(ProjectFilesTest, FirstFailureStopsTheRestAndIsReportedUnchanged) {
  const fs::path dir = home_.path() / "Development" / "demo";
  // A directory in the place of the third file makes its open fail, after two files are written
  // and before README.md is tried; the written ones stay.
  fs::create_directories(dir / "plan.md");
  auto saved = app_.SaveProjectFiles("demo", templates::ProjectFiles{"p", "a", "l", "r"});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), "open " + (dir / "plan.md").string() + ": is a directory");
  EXPECT_EQ(readFile(dir / "demo.md"), "p");
  EXPECT_EQ(readFile(dir / "agents.md"), "a");
  EXPECT_FALSE(fs::exists(dir / "README.md"));

  // A regular file as the root fails one step earlier, at making the directory.
  calyra::testing::writeFile(home_.path() / "blocker", "");
  useRoot((home_.path() / "blocker").string());
  saved = app_.SaveProjectFiles("demo", templates::ProjectFiles{"p", "a", "l", "r"});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(),
            "mkdir " + (home_.path() / "blocker").string() + ": not a directory");
}

}  // namespace
}  // namespace calyra
