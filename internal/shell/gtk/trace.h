#pragma once

#include <string_view>

namespace calyra::shell::gtk {

// A test hook: with CALYRA_SHELL_TRACE=1 in the environment the shell reports on standard error
// what reached the page ("calyra: trace: event menu-export delivered to 1 listener(s)") and
// the page's console. Otherwise it does nothing. Any thread may call it.
bool tracing();
void trace(std::string_view line);

}  // namespace calyra::shell::gtk
