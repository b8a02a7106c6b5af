#include "internal/shell/gtk/menu.h"

#include <string>

namespace calyra::shell::gtk {
namespace {

using Action = std::function<void()>;

// Runs `action` on each activation of `item`; the action goes with the item.
void connect(GtkWidget* item, Action action) {
  g_signal_connect_data(
      item, "activate",
      G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<Action*>(data))(); }),
      new Action(std::move(action)),
      [](gpointer data, GClosure*) { delete static_cast<Action*>(data); }, GConnectFlags{});
}

enum class Key { Grab, ShowOnly };

GtkWidget* addItem(GtkWidget* menu, GtkAccelGroup* accelerators, const std::string& label,
                   const std::string& accelerator, Action action, Key key = Key::Grab) {
  GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
  if (!accelerator.empty()) {
    guint keyval = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(accelerator.c_str(), &keyval, &mods);
    if (key == Key::Grab) {
      gtk_widget_add_accelerator(item, "activate", accelerators, keyval, mods, GTK_ACCEL_VISIBLE);
    } else {
      // Shown in the menu only: the key keeps reaching the web view, which handles it itself.
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), keyval, mods);
    }
  }
  connect(item, std::move(action));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void addSeparator(GtkWidget* menu) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

GtkWidget* addMenu(GtkWidget* bar, GtkAccelGroup* accelerators, const std::string& title) {
  GtkWidget* top = gtk_menu_item_new_with_label(title.c_str());
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

struct EditItem {
  const char* label;  // null: a separator
  const char* accelerator;
  const char* command;  // a WebKit editing command
  Key key;
};

// The platform's standard Edit items. Backspace stays with the web view: as a window shortcut it
// would take every Backspace from the page's text fields.
constexpr EditItem kEditItems[] = {
    {"Undo", "<Control>z", WEBKIT_EDITING_COMMAND_UNDO, Key::Grab},
    {"Redo", "<Control><Shift>z", WEBKIT_EDITING_COMMAND_REDO, Key::Grab},
    {nullptr, nullptr, nullptr, Key::Grab},
    {"Cut", "<Control>x", WEBKIT_EDITING_COMMAND_CUT, Key::Grab},
    {"Copy", "<Control>c", WEBKIT_EDITING_COMMAND_COPY, Key::Grab},
    {"Paste", "<Control>v", WEBKIT_EDITING_COMMAND_PASTE, Key::Grab},
    {"Paste and Match Style", "<Control><Alt><Shift>v", WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT,
     Key::Grab},
    {"Delete", "BackSpace", "Delete", Key::ShowOnly},
    {"Select All", "<Control>a", WEBKIT_EDITING_COMMAND_SELECT_ALL, Key::Grab},
};

}  // namespace

GtkWidget* buildMenuBar(const Options& options, MenuActions actions, WebKitWebView* view,
                        GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  const std::string& name = options.title;

  GtkWidget* app = addMenu(bar, accelerators, name);
  addItem(app, accelerators, "About " + name, "", actions.about);
  addSeparator(app);
  addItem(app, accelerators, "Hide " + name, "<Control>h", actions.hide);
  addSeparator(app);
  addItem(app, accelerators, "Quit " + name, "<Control>q", actions.quit);

  GtkWidget* program = addMenu(bar, accelerators, options.programMenuTitle);
  for (const MenuCommand& command : options.programMenu) {
    if (command.label.empty())
      addSeparator(program);
    else
      addItem(program, accelerators, command.label, command.accelerator,
              [run = actions.command, command] { run(command); });
  }

  GtkWidget* edit = addMenu(bar, accelerators, "Edit");
  for (const EditItem& item : kEditItems) {
    if (!item.label) {
      addSeparator(edit);
      continue;
    }
    // The view lives as long as the window that holds this menu.
    addItem(
        edit, accelerators, item.label, item.accelerator,
        [view, command = item.command] { webkit_web_view_execute_editing_command(view, command); },
        item.key);
  }
  return bar;
}

}  // namespace calyra::shell::gtk
