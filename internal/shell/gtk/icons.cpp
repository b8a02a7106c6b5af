#include "internal/shell/gtk/icons.h"

#include <gtk/gtk.h>

// Made by glib-compile-resources from the icons at build time.
extern "C" GResource* calyra_icons_get_resource(void);

namespace calyra::shell::gtk {

void registerIcons() {
  // Naming the resource links it in (and so registers it) from the static library.
  if (!calyra_icons_get_resource()) return;
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), "/com/calyra/app/icons");
}

}  // namespace calyra::shell::gtk
