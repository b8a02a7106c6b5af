// A data directory, or a history file, that cannot be written: start-up ends with one line that
// names the file and the cause, and the app does not go on half-working. Needs root for its
// read-only mounts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/history/sqlite.h"
#include "tests/support/files.h"
#include "tests/support/private_mounts.h"
#include "tests/support/temp_home.h"

namespace calyra {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::TestMount;

const bool kPrivateMounts = testing::enterPrivateMounts();

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs calyra-dev in this process's HOME (and mounts) until it ends, a minute at most.
Outcome runDevHost(const fs::path& scratch) {
  const fs::path out = scratch / "out", err = scratch / "err";
  const std::string command = std::string("timeout 60 ") + CALYRA_DEV_PATH + " --port 0 >" +
                              out.string() + " 2>" + err.string();
  Outcome run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = testing::readFile(out);
  run.err = testing::readFile(err);
  return run;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(ReadOnlyHome, StartUpEndsWithOneLineNamingTheFileAndTheCause) {
  if (!kPrivateMounts) GTEST_SKIP() << "needs root for read-only mounts";
  const fs::path scratch = fs::temp_directory_path() / ("calyra-ro-" + std::to_string(getpid()));
  fs::create_directories(scratch);

  struct Case {
    const char* what;
    bool withHistory;     // a history file exists, made by an earlier start
    bool wholeDirectory;  // the whole data directory is read-only, else only history.db
    std::string names;    // the path the line must name
  };
  for (const Case& c : {Case{"an empty data directory", false, true, ".calyra"},
                        Case{"a data directory with history", true, true, ".calyra"},
                        Case{"only the history file", true, false, ".calyra/history.db"}}) {
    SCOPED_TRACE(c.what);
    TempHome home;
    fs::create_directories(home.dataDir());
    if (c.withHistory) {
      auto store = history::OpenDB((home.dataDir() / "history.db").string());
      ASSERT_TRUE(store) << store.error().text();
      ASSERT_TRUE((*store)->CreateProject({"p", "kept", "", "/x", "claude", "m", "", ""}));
      (void)(*store)->Close();
    }
    const fs::path target = c.wholeDirectory ? home.dataDir() : home.dataDir() / "history.db";
    TestMount readOnly = TestMount::readOnly(target);
    ASSERT_TRUE(readOnly.ok()) << readOnly.error();

    // In process: the store is refused, naming the file.
    auto opened = history::OpenDB((home.dataDir() / "history.db").string());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "history: open db: write " + (home.path() / c.names).string() +
                                         ": read-only file system");

    // The development host ends start-up with that one line and exit status 1.
    const Outcome run = runDevHost(scratch);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(lines(run.err), std::vector<std::string>{
                                  "failed to open history db: history: open db: write " +
                                  (home.path() / c.names).string() + ": read-only file system"});
  }
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace calyra
