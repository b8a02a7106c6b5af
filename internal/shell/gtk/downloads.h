#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace calyra::shell::gtk {

// Lets the page's downloads (the exported conversation) be saved only where the user chooses:
// each asks through the native save dialog, with the page's file name suggested, and is
// cancelled when the dialog is. A download that fails to be written (a full disk) is reported
// through `onFailed` with its cause; one the user cancelled is not. Main thread.
void saveDownloadsWithDialog(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window,
                             std::function<void(const std::string& cause)> onFailed);

}  // namespace calyra::shell::gtk
