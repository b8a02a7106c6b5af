/*
 * Sends trace lines to standard error when the environment asks for them.
 */
#include "internal/shell/gtk/trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace calyra::shell::gtk {

bool tracing() {
  // The environment is read once, at the first call; later changes to the variable have no effect.
  static const bool on = [] {
    const char* value = std::getenv("CALYRA_SHELL_TRACE");
    return value && std::string_view(value) == "1";
  }();
  return on;
}

void trace(std::string_view line) {
  if (!tracing()) return;
  // The line goes out in one fputs, so lines from several threads do not mix.
  std::string text = "calyra: trace: ";
  text.append(line).append("\n");
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace calyra::shell::gtk
