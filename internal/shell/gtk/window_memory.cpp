/*
 * Restores a window's size, place and maximised state when it opens and records them again as they
 * change. The constructor loads the stored state; open() has placeWindow fit it to the monitors,
 * applies the result and connects three signals, whose handlers keep state_ current until stop().
 * save() writes state_ and also works after stop(), with the values last recorded. The handlers
 * hold a raw pointer to this object, so the destructor disconnects them.
 */
#include "internal/shell/gtk/window_memory.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "internal/shell/gtk/trace.h"

namespace calyra::shell::gtk {
namespace {

// The monitors' work areas, the primary monitor's first.
std::vector<Rect> workAreas(GdkDisplay* display) {
  std::vector<Rect> areas;
  if (!display) return areas;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  auto add = [&areas](GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    if (area.width > 0 && area.height > 0)
      areas.push_back({area.x, area.y, area.width, area.height});
  };
  // placeWindow falls back to the front entry, so the primary must come first. With no primary,
  // the display's own order decides.
  if (primary) add(primary);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor != primary) add(monitor);
  }
  return areas;
}

// Only X11 tells a window where it is and lets it choose; Wayland leaves that to the compositor.
bool placesWindows(GdkDisplay* display) {
  return display && std::string_view(G_OBJECT_TYPE_NAME(display)) == "GdkX11Display";
}

// Maximised, fullscreen, tiled and iconified windows have a geometry that is not the one to return
// to, so it must not be recorded.
bool isNormal(GdkWindowState state) {
  return !(state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                    GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_ICONIFIED));
}

}  // namespace

WindowMemory::WindowMemory(Size defaults, Size minimum) : defaults_(defaults), minimum_(minimum) {
  // Without a usable file, state_ keeps the default size and the other defaults of WindowState.
  state_.size = defaults;
  auto path = windowStatePath();
  if (!path) {
    std::fprintf(stderr, "calyra: window state not kept: %s\n", path.error().text().c_str());
    return;
  }
  path_ = *path;
  stored_ = loadWindowState(*path_);
  if (stored_) {
    state_ = *stored_;
  } else if (std::error_code ec; std::filesystem::exists(*path_, ec)) {
    trace("window.json ignored: not a usable window state");
  }
}

WindowMemory::~WindowMemory() {
  stop();
}

void WindowMemory::open(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  positions_ = placesWindows(display);
  std::optional<WindowState> stored = stored_;
  // A position stored under X11 means nothing here; without it placeWindow fits the size to the
  // first work area and leaves the window centred.
  if (stored && !positions_) stored->position.reset();
  const Placement placed = placeWindow(stored, workAreas(display), defaults_, minimum_);

  gtk_window_set_default_size(window, placed.size.width, placed.size.height);
  if (placed.position) {
    gtk_window_move(window, placed.position->x, placed.position->y);
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  // The normal size is set even for a maximised window, which gives it a size to return to when
  // unmaximised.
  if (placed.maximized) gtk_window_maximize(window);
  // recordNormalGeometry skips a maximised window, so one that stays maximised for the whole run
  // saves the size and position set here.
  state_.size = placed.size;
  state_.position = placed.position;
  state_.maximized = placed.maximized;

  window_ = window;
  g_signal_connect(window, "size-allocate", G_CALLBACK(onSizeAllocate), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), this);
}

void WindowMemory::stop() {
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  window_ = nullptr;
}

void WindowMemory::recordNormalGeometry() {
  if (!window_ || !gtk_widget_get_realized(GTK_WIDGET(window_))) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!surface || !isNormal(gdk_window_get_state(surface))) return;
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  if (width > 0 && height > 0) state_.size = {width, height};
  if (positions_) {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    state_.position = Point{x, y};
  }
}

void WindowMemory::onSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self) {
  static_cast<WindowMemory*>(self)->recordNormalGeometry();
}

gboolean WindowMemory::onConfigure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  static_cast<WindowMemory*>(self)->recordNormalGeometry();
  return FALSE;
}

gboolean WindowMemory::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* memory = static_cast<WindowMemory*>(self);
  // Other state changes, such as gaining focus, arrive here too; only a change of the maximised
  // bit counts.
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
    memory->state_.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  return FALSE;
}

void WindowMemory::save() {
  // Picks up the latest geometry; after stop() this does nothing and the recorded values are
  // written.
  recordNormalGeometry();
  if (!path_) return;
  if (auto saved = saveWindowState(*path_, state_); !saved) {
    std::fprintf(stderr, "calyra: window state not saved: %s\n", saved.error().text().c_str());
    return;
  }
  trace("window state saved");
}

}  // namespace calyra::shell::gtk
