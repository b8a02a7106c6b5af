#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace calyra::shell::gtk {

// Lets the page's downloads (the exported conversation) be saved only where the user chooses:
// each asks through the native save dialog, with the page's file name suggested, and is
// cancelled when the dialog is. Main thread.
void saveDownloadsWithDialog(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window);

}  // namespace calyra::shell::gtk
