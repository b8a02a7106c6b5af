// Makes HOME/.calyra/history.db for the desktop figures:
//   history_seed HOME PROJECTS MESSAGES
#include "bench/history_seed.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

// Fills the database through seedHistory and prints only the message-holding project's id on
// stdout; errors go to stderr, with exit code 2 for usage and 1 for failure.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: history_seed HOME PROJECTS MESSAGES\n", stderr);
    return 2;
  }
  const std::filesystem::path db = std::filesystem::path(argv[1]) / ".calyra" / "history.db";
  std::filesystem::create_directories(db.parent_path());
  // atoi reads non-numeric text as 0, and 0 projects leave the id empty, which exits with 1 below.
  const auto id = calyra::bench::seedHistory(db, std::atoi(argv[2]), std::atoi(argv[3]));
  if (id.empty()) {
    std::fputs("history_seed: cannot fill the database\n", stderr);
    return 1;
  }
  std::puts(id.c_str());
  return 0;
}
