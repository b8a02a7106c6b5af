#pragma once

#include <string>

#include <gtk/gtk.h>

namespace calyra::shell::gtk {

// Shows the About panel over `parent`: the application's icon (`iconName` in the icon theme; none
// when the theme lacks it), its name as the title and `message` beneath it. A second request
// raises the panel already open. Main thread.
void showAbout(GtkWindow* parent, const std::string& name, const std::string& message,
               const std::string& iconName);

}  // namespace calyra::shell::gtk
