#pragma once

#include <glib.h>

#include <chrono>

namespace calyra::shell::gtk::testing {

// Runs the main loop until `done` holds or `limit` has passed.
template <typename F>
bool spinUntil(F done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(2000);
  }
  return done();
}

}  // namespace calyra::shell::gtk::testing
