#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "internal/scanner/match.h"
#include "internal/scanner/scanner.h"
#include "tests/scanner/tree.h"

namespace calyra::scanner {
namespace {

using testing::TempTree;

// What one analysis cost, measured in a child process of its own: the growth of its peak
// resident memory and its processor time, and the text it gave.
struct Cost {
  long peakGrowthKiB = -1;
  double cpuSeconds = -1;
  double wallSeconds = -1;
  std::string text;
};

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

double cpuSeconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

Cost analyseInChild(const std::string& path) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(120);  // a runaway analysis ends the child, not the test run
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
    const long before = statusKiB("VmRSS:");
    const double cpu = cpuSeconds();
    const double wall = wallSeconds();
    const std::string text = AnalyzePath(path);
    const std::string head = std::to_string(statusKiB("VmHWM:") - before) + " " +
                             std::to_string(cpuSeconds() - cpu) + " " +
                             std::to_string(wallSeconds() - wall) + "\n";
    const std::string out = head + text;
    for (std::size_t at = 0; at < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
      if (n <= 0) ::_exit(1);
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, std::size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the analysis did not end";
  Cost cost;
  const std::size_t eol = got.find('\n');
  if (eol == std::string::npos) return cost;
  std::sscanf(got.c_str(), "%ld %lf %lf", &cost.peakGrowthKiB, &cost.cpuSeconds, &cost.wallSeconds);
  cost.text = got.substr(eol + 1);
  return cost;
}

// A directory holding a link "*" to itself and 30 more links to itself: every pattern
// character in a directory part multiplies the paths by 31, and each of them is a directory.
TEST(GlobBounds, SelfLinkedPatternsAnswerQuicklyInBoundedMemory) {
  TempTree tree;
  tree.symlink(".", "*");
  for (int i = 1; i <= 30; ++i) tree.symlink(".", "d" + std::to_string(i));
  tree.write("vite.config.js", "x\n");
  const std::string r = tree.root();
  const std::string section = "### Vite config (vite.config.js)\n```\nx\n\n```\n\n";
  const std::string head = "\n\n## Detected\n\n";
  std::string everyLink = head;  // "*/vite.config.*" through each of the 31 links
  for (int i = 0; i < 31; ++i) everyLink += section;
  const std::string none = head + "No project files found.\n";
  struct Case {
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {r, head + section},  // plain directories are analysed as ever
      {r + "/d1/d2", head + section},
      {r + "/*", everyLink},  // within the bounds
      {r + "/*/*/*", none},
      {r + "/*/*/*/*", none},
      {r + "/*/*/*/*/*/*/*/*", none},
      {r + "/d1/*/d2/*/*", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Cost cost = analyseInChild(c.path);
    EXPECT_EQ(cost.text, "Directory: " + c.path + c.body);
    EXPECT_GE(cost.peakGrowthKiB, 0);
    EXPECT_LT(cost.peakGrowthKiB, 32 * 1024);
    // Processor time, not wall time: it does not grow when the machine is busy.
    EXPECT_LT(cost.cpuSeconds, 1.0);
    std::printf("%s: +%ld KiB, %.3f s processor, %.3f s wall\n", c.path.substr(r.size()).c_str(),
                cost.peakGrowthKiB, cost.cpuSeconds, cost.wallSeconds);
  }
}

TEST(GlobBounds, ReachingABoundReadsAsNoMatch) {
  TempTree tree;
  for (const char* name : {"d1/x", "d2/x", "d3/x", "d3/y"}) tree.write(name, "");
  const std::string r = tree.root();
  const std::vector<std::string> all = {r + "/d1/x", r + "/d2/x", r + "/d3/x"};
  struct Case {
    const char* what;
    GlobLimits limits;
    bool matches;
  };
  // "*/x" reads the root and the three directories, and matches three directories on the way.
  const Case cases[] = {
      {"defaults", {}, true},
      {"listings at the bound", {.listingsPerPattern = 4}, true},
      {"listings past it", {.listingsPerPattern = 3}, false},
      {"matches at the bound", {.matchesPerPattern = 6}, true},
      {"matches past it", {.matchesPerPattern = 5}, false},
      {"bytes of the matches within it", {.matchBytesPerPattern = 6 * r.size() + 24}, true},
      {"bytes of the matches past it", {.matchBytesPerPattern = 6 * r.size() + 23}, false},
      {"call listings past it", {.listingsPerCall = 3}, false},
      {"names at the bound", {.namesPerCall = 7}, true},
      {"names past it", {.namesPerCall = 6}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(glob(r + "/*/x", c.limits), c.matches ? all : std::vector<std::string>{});
  }
  // The per-call bounds hold for all the patterns of one call together; a plain directory
  // read for several patterns counts once.
  const std::vector<std::string> patterns = {r + "/*/x", r + "/d3/*", r + "/d3/?"};
  const std::vector<std::string> inD3 = {r + "/d3/x", r + "/d3/y"};
  EXPECT_EQ(globEach(patterns, {.listingsPerCall = 5}),
            (std::vector<std::vector<std::string>>{all, inD3, inD3}));
  EXPECT_EQ(globEach(patterns, {.listingsPerCall = 4}),
            (std::vector<std::vector<std::string>>{all, {}, {}}));
}

}  // namespace
}  // namespace calyra::scanner
