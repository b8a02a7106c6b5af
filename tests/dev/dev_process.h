#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/dev/loopback_http.h"

namespace calyra::testing {

// calyra-dev running as a child process (with this process's HOME), from the moment it has
// printed its address until stop() or destruction.
class DevProcess {
 public:
  explicit DevProcess(const std::vector<std::string>& args = {});
  ~DevProcess();
  DevProcess(const DevProcess&) = delete;
  DevProcess& operator=(const DevProcess&) = delete;

  const std::string& line() const { return line_; }  // what it printed on stdout
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // Host and token headers that the host accepts.
  Headers auth() const;

  // Sends `signal` and waits; the exit status, or -1 when it did not exit normally.
  int stop(int signal);

 private:
  pid_t pid_ = -1;
  std::string line_;
  int port_ = 0;
  std::string token_;
};

}  // namespace calyra::testing
