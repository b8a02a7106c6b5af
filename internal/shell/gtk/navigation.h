#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace calyra::shell::gtk {

// Keeps `view` on the embedded page: any navigation or new window to another address is
// refused, and http, https and mailto links open in the user's default handler instead.
// Main thread.
void confineToPage(WebKitWebView* view, GtkWindow* window);

}  // namespace calyra::shell::gtk
