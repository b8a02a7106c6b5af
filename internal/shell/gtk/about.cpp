/*
 * Builds GTK's stock about dialog and keeps at most one open for each parent window. The parent
 * carries a pointer to its open panel as object data: showAbout looks there first, stores the
 * pointer when it makes a panel, and the panel's destroy handler clears it again.
 */
#include "internal/shell/gtk/about.h"

#include "internal/handles/unique_handle.h"

namespace calyra::shell::gtk {
namespace {

constexpr const char* kOpenPanel = "calyra-about-panel";

// The first image under `widget`, depth first: the panel's logo.
GtkWidget* findImage(GtkWidget* widget) {
  if (GTK_IS_IMAGE(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  // The list is the caller's to free but its widgets still belong to the container, so only the
  // list nodes are released.
  UniqueHandle<GList*, g_list_free> children(gtk_container_get_children(GTK_CONTAINER(widget)));
  GtkWidget* found = nullptr;
  for (GList* c = children.get(); c && !found; c = c->next) found = findImage(GTK_WIDGET(c->data));
  return found;
}

}  // namespace

void showAbout(GtkWindow* parent, const std::string& name, const std::string& message,
               const std::string& iconName) {
  if (auto* open = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(parent), kOpenPanel))) {
    gtk_window_present(open);
    return;
  }
  GtkWidget* panel = gtk_about_dialog_new();
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(panel), name.c_str());
  gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(panel), message.c_str());
  const bool hasIcon =
      !iconName.empty() && gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), iconName.c_str());
  if (hasIcon) {
    gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(panel), iconName.c_str());
  } else if (GtkWidget* logo = findImage(gtk_dialog_get_content_area(GTK_DIALOG(panel)))) {
    // Without an icon GTK would show its "missing image" sign in the logo's place.
    gtk_widget_set_no_show_all(logo, TRUE);
    gtk_widget_hide(logo);
  }
  gtk_window_set_transient_for(GTK_WINDOW(panel), parent);
  gtk_window_set_modal(GTK_WINDOW(panel), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(panel), TRUE);
  // A borrowed pointer, with no reference taken; it is valid only because the destroy handler
  // below resets it. Without that reset the next request would present a destroyed window.
  g_object_set_data(G_OBJECT(parent), kOpenPanel, panel);
  g_signal_connect(panel, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  g_signal_connect(panel, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer parent) {
                     g_object_set_data(G_OBJECT(parent), kOpenPanel, nullptr);
                   }),
                   parent);
  gtk_widget_show(panel);
}

}  // namespace calyra::shell::gtk
