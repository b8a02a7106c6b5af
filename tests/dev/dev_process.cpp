/*
 * Starts calyra-dev as a child, reads its ready line through a pipe to learn the port and token,
 * and later signals and reaps it. A failed start is recorded as a test failure and leaves port 0
 * and an empty token. A positive pid_ means that a child is still to be reaped.
 */
#include "tests/dev/dev_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

namespace calyra::testing {

DevProcess::DevProcess(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  std::vector<std::string> argv = {CALYRA_DEV_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> cargs;
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execv(cargs[0], cargs.data());
    _exit(127);
  }
  // With the parent's copy closed, a child that dies early ends the read at once instead of
  // leaving it to the 60-second wait.
  close(out[1]);
  // The one line it prints when ready.
  char c = 0;
  pollfd p{out[0], POLLIN, 0};
  while (poll(&p, 1, 60000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line_.push_back(c);
  close(out[0]);
  std::smatch m;
  static const std::regex kReady(
      R"(calyra-dev: serving http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))");
  if (!std::regex_match(line_, m, kReady)) {
    ADD_FAILURE() << "calyra-dev did not start: \"" << line_ << "\"";
    return;
  }
  port_ = std::atoi(m[1].str().c_str());
  token_ = m[2];
}

DevProcess::~DevProcess() {
  if (pid_ > 0) stop(SIGKILL);
}

Headers DevProcess::auth() const {
  return {{"Host", "127.0.0.1:" + std::to_string(port_)}, {"X-Calyra-Token", token_}};
}

int DevProcess::stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Keeps a second stop() or the destructor from signalling a process id that the system may have
  // reused.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace calyra::testing
