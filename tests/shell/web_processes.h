#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace calyra::shell::gtk::testing {

// A process's name (as the kernel keeps it, 15 bytes at most) and its parent.
inline std::pair<std::string, pid_t> nameAndParent(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return {"", 0};
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return {line.substr(open + 1, close - open - 1), parent};
}

// The web processes (WebKit's page renderers) started by this process, directly or through a
// sandbox launcher.
inline std::vector<pid_t> webProcesses() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (nameAndParent(pid).first != "WebKitWebProces") continue;
    pid_t up = pid;
    for (int depth = 0; depth < 4 && up > 1; ++depth) {
      up = nameAndParent(up).second;
      if (up == getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

}  // namespace calyra::shell::gtk::testing
