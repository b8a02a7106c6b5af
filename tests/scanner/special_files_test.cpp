// Entries that are neither directories nor regular files must never stall an analysis.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "internal/scanner/scanner.h"
#include "tests/scanner/tree.h"

namespace calyra::scanner {
namespace {

using testing::TempTree;

const std::string kMarker = "\n... (truncated)";

// Runs `analyse` on a thread of its own and gives its result, or nullopt when it has not
// returned after a generous wait (the thread is then left behind, blocked).
std::optional<std::string> withinDeadline(std::function<std::string()> analyse) {
  // Shared ownership keeps the task alive for the detached thread even when this function has
  // already given up and returned. A future from a packaged_task does not block in its destructor,
  // as one from std::async would, so a stalled analysis cannot hold up the return.
  auto task = std::make_shared<std::packaged_task<std::string()>>(std::move(analyse));
  auto result = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
  return result.get();
}

TEST(SpecialFiles, NamedPipeWithoutWriterReadsAsEmpty) {
  TempTree tree;
  // A plain blocking open of a pipe for reading waits until some writer opens it, and here none
  // ever does.
  const std::string pipe = tree.fifo("pipe");
  EXPECT_EQ(withinDeadline([&] { return AnalyzePath(pipe); }), "File: pipe\n```\n\n```");

  tree.fifo("p/README.md");
  const std::string dir = tree.path("p");
  EXPECT_EQ(withinDeadline([&] { return AnalyzePath(dir); }),
            "Directory: " + dir + "\n\n## Detected\n\n### README (README.md)\n```\n\n```\n\n");
}

TEST(SpecialFiles, NamedPipeGivesOnlyTheDataAtHand) {
  TempTree tree;
  const std::string pipe = tree.fifo("pipe");
  // A writer that stays open: reading to the end would wait for it to close.
  const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  // Opening for both reading and writing succeeds on Linux without a peer, and the open descriptor
  // keeps the seven bytes written next in the pipe.
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "partial", 7), 7);
  EXPECT_EQ(withinDeadline([&] { return AnalyzePath(pipe); }), "File: pipe\n```\npartial\n```");
  ::close(writer);
}

TEST(SpecialFiles, EndlessDeviceIsReadOnlyToTheLimit) {
  // A file analysed by itself is cut after 8000 bytes, then the marker follows; the files shown
  // within a directory are cut at 2000.
  EXPECT_EQ(withinDeadline([] { return AnalyzePath("/dev/zero"); }),
            "File: zero\n```\n" + std::string(8000, '\0') + kMarker + "\n```");

  TempTree tree;
  tree.symlink("/dev/zero", "p/package.json");
  tree.symlink("/dev/zero", "p/go.mod");
  tree.symlink("/dev/zero", "p/Dockerfile");
  const std::string dir = tree.path("p");
  // The package.json section opens with a "json" fence, so substr(4) below drops the plain fence,
  // three backticks and a newline, and reuses the rest.
  const std::string cut = "```\n" + std::string(2000, '\0') + kMarker + "\n```";
  EXPECT_EQ(withinDeadline([&] { return AnalyzePath(dir); }),
            "Directory: " + dir + "\n\n## Detected\n\n" +
                "### Node.js package (package.json)\n```json\n" + cut.substr(4) + "\n\n" +
                "### Go module (go.mod)\n```\n\n```\n\n" + "### Dockerfile (Dockerfile)\n" + cut +
                "\n\n");
}

TEST(SpecialFiles, SocketCannotBeRead) {
  TempTree tree;
  const std::string path = tree.path("sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly less, because the copy below also takes the terminating null.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Binding is what creates the socket entry at the path; nothing needs to listen on it.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

  EXPECT_EQ(AnalyzePath(path), "Could not read file: " + path);
  tree.symlink(path, "p/Gemfile");
  // Inside a directory the failure fills only that file's section, and the report around it stays
  // whole.
  EXPECT_EQ(AnalyzePath(tree.path("p")), "Directory: " + tree.path("p") +
                                             "\n\n## Detected\n\n### Ruby Gemfile (Gemfile)\n"
                                             "(could not read)\n\n");
  ::close(fd);
}

}  // namespace
}  // namespace calyra::scanner
