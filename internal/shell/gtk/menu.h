#pragma once

#include <functional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "internal/shell/gtk/shell.h"

namespace calyra::shell::gtk {

struct MenuActions {
  std::function<void()> about;
  std::function<void()> hide;
  std::function<void()> quit;
  std::function<void(const MenuCommand&)> command;  // a click on a program menu item
};

// The application's actions ("app.about", "app.hide", "app.quit", and one per program menu
// item, named after its label: "app.export-chat"), their accelerators, and the menu bar that
// shows them: the application menu (named after the application), the program's own menu, and
// the Edit menu, whose items are the window's actions (installEditActions). Main thread, once.
void installMenus(GtkApplication* app, const Options& options, MenuActions actions);

// The Edit menu's actions on `window` ("win.copy", ...), acting on the web view's focused
// content. The view lives as long as the window. Main thread.
void installEditActions(GtkApplicationWindow* window, WebKitWebView* view);

}  // namespace calyra::shell::gtk
