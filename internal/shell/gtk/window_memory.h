#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "internal/shell/gtk/window_state.h"

namespace calyra::shell::gtk {

// The window's state across runs: opens the window as ~/.calyra/window.json says (made safe for
// the monitors at hand, see placeWindow), keeps track of what becomes of it, and writes it back
// when asked. A file that cannot be used is ignored and replaced at the next save.
// Main thread only; the window must outlive the tracking (stop() ends it).
class WindowMemory {
 public:
  WindowMemory(Size defaults, Size minimum);
  WindowMemory(const WindowMemory&) = delete;
  WindowMemory& operator=(const WindowMemory&) = delete;
  ~WindowMemory();

  // The page mode last stored: what the window's own parts start in.
  const std::string& mode() const { return state_.mode; }
  void setMode(const std::string& mode) { state_.mode = mode; }

  // Sizes, places and maximises `window` before it is shown, and starts following it.
  void open(GtkWindow* window);
  // Writes the state of the window (as it is now, if it is still there) to the file.
  void save();
  // Stops following the window; before it goes.
  void stop();

 private:
  static void onSizeAllocate(GtkWidget* widget, GdkRectangle*, gpointer self);
  static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer self);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  void recordNormalGeometry();

  Size defaults_;
  Size minimum_;
  std::optional<std::filesystem::path> path_;
  std::optional<WindowState> stored_;  // as the file had it, if it could be used
  WindowState state_;                  // as it is now
  GtkWindow* window_ = nullptr;
  bool positions_ = false;  // whether the platform tells windows where they are
};

}  // namespace calyra::shell::gtk
