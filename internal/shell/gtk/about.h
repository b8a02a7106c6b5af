#pragma once

#include <string>

#include <gtk/gtk.h>

namespace calyra::shell::gtk {

// Shows the About panel over `parent`: the application's name as its title and `message`
// beneath it; no icon of its own. A second request raises the panel already open. Main thread.
void showAbout(GtkWindow* parent, const std::string& name, const std::string& message);

}  // namespace calyra::shell::gtk
