// A path on a file system that stops answering (a FUSE mount whose server is stopped, as a hung
// network mount behaves): its analysis gives up after the budget and says so, the other paths
// of the turn are analysed as usual, and the app still shuts down. Needs root for the mount.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "app.h"
#include "internal/scanner/budget.h"
#include "tests/support/files.h"
#include "tests/support/private_mounts.h"
#include "tests/support/temp_home.h"

namespace calyra {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const bool kPrivateMounts = testing::enterPrivateMounts();

// The answering file system, mounted at `dir` while the object lives.
class AnsweringMount {
 public:
  explicit AnsweringMount(const fs::path& dir) : dir_(dir) {
    pid_ = fork();
    if (pid_ == 0) {
      execl(CALYRA_ANSWERING_FS, CALYRA_ANSWERING_FS, "-f", "-s", dir.c_str(), nullptr);
      _exit(127);
    }
    // Mounted once the directory lies on another device.
    struct stat parent {
    }, mounted{};
    ::stat(dir.parent_path().c_str(), &parent);
    for (int i = 0; i < 1000; ++i) {
      if (::stat(dir.c_str(), &mounted) == 0 && mounted.st_dev != parent.st_dev) return;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the FUSE mount did not appear";
  }
  ~AnsweringMount() {
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::umount2(dir_.c_str(), MNT_DETACH);
  }
  void stop() { ::kill(pid_, SIGSTOP); }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

TEST(StalledMount, TheStalledPathTimesOutAndEverythingElseGoesOn) {
  if (!kPrivateMounts || ::access("/dev/fuse", R_OK | W_OK) != 0)
    GTEST_SKIP() << "needs root and /dev/fuse";
  testing::TempHome home;
  const fs::path mnt = home.path() / "mnt";
  fs::create_directories(mnt);
  const fs::path local = home.path() / "notes.txt";
  testing::writeFile(local, "local notes");
  auto app = NewApp();
  ASSERT_TRUE(app->startupStores(Context{}));
  {
    AnsweringMount fuse(mnt);
    EXPECT_EQ(app->AnalyzePath((mnt / "first.txt").string()),
              "File: first.txt\n```\nanswered\n\n```");

    fuse.stop();
    // A name not looked up before: the kernel must ask the stopped server.
    const std::string stalled = (mnt / "stalled.txt").string();
    const auto start = Clock::now();
    auto slow = std::async(std::launch::async, [&] { return app->AnalyzePath(stalled); });
    auto fast = std::async(std::launch::async, [&] { return app->AnalyzePath(local.string()); });
    EXPECT_EQ(fast.get(), "File: notes.txt\n```\nlocal notes\n```");
    EXPECT_LT(Clock::now() - start, scanner::kAnalysisBudget);
    EXPECT_EQ(slow.get(), scanner::timedOutAnalysis(stalled));
    EXPECT_GE(Clock::now() - start, scanner::kAnalysisBudget);
    EXPECT_NE(scanner::timedOutAnalysis(stalled).find("(analysis timed out)"), std::string::npos);

    // The read is still blocked in the kernel; shutting down does not wait for it.
    auto shutdown = std::async(std::launch::async, [&] { app->shutdown(); });
    EXPECT_EQ(shutdown.wait_for(30s), std::future_status::ready);
  }
}

}  // namespace
}  // namespace calyra
