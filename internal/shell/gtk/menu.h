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

// The menu bar: the application menu (named after the application), the program's own menu,
// and the Edit menu acting on the web view's focused content. Shortcuts go into `accelerators`.
// Main thread.
GtkWidget* buildMenuBar(const Options& options, MenuActions actions, WebKitWebView* view,
                        GtkAccelGroup* accelerators);

}  // namespace calyra::shell::gtk
