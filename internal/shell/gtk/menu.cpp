#include "internal/shell/gtk/menu.h"

#include <string>

#include "internal/shell/gtk/gobject.h"

namespace calyra::shell::gtk {
namespace {

using Action = std::function<void()>;

// Adds an action named `name` to `map` that runs `run` on each activation; the function goes
// with the action.
void addAction(GActionMap* map, const std::string& name, Action run) {
  auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(name.c_str(), nullptr));
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        (*static_cast<Action*>(data))();
      }),
      new Action(std::move(run)),
      [](gpointer data, GClosure*) { delete static_cast<Action*>(data); }, GConnectFlags{});
  g_action_map_add_action(map, G_ACTION(action.get()));
}

void setAccelerator(GtkApplication* app, const std::string& action, const char* accelerator) {
  const char* accels[] = {accelerator, nullptr};
  gtk_application_set_accels_for_action(app, action.c_str(), accels);
}

// "Settings..." -> "settings", "Export Chat" -> "export-chat".
std::string actionName(const std::string& label) {
  std::string name;
  for (char c : label) {
    if (g_ascii_isalnum(c))
      name.push_back(g_ascii_tolower(c));
    else if (c == ' ' && !name.empty() && name.back() != '-')
      name.push_back('-');
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name.empty() ? "command" : name;
}

// A menu item; `shownAccelerator` is shown beside it without being grabbed.
GObjectPtr<GMenuItem> item(const std::string& label, const std::string& action,
                           const char* shownAccelerator = nullptr) {
  auto entry = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(label.c_str(), action.c_str()));
  if (shownAccelerator) g_menu_item_set_attribute(entry.get(), "accel", "s", shownAccelerator);
  return entry;
}

enum class Key { Grab, ShowOnly };

struct EditItem {
  const char* label;  // null: a separator
  const char* action;
  const char* accelerator;
  const char* command;  // a WebKit editing command
  Key key;
};

// The platform's standard Edit items. Backspace stays with the web view: as a window shortcut it
// would take every Backspace from the page's text fields.
constexpr EditItem kEditItems[] = {
    {"Undo", "undo", "<Control>z", WEBKIT_EDITING_COMMAND_UNDO, Key::Grab},
    {"Redo", "redo", "<Control><Shift>z", WEBKIT_EDITING_COMMAND_REDO, Key::Grab},
    {nullptr, nullptr, nullptr, nullptr, Key::Grab},
    {"Cut", "cut", "<Control>x", WEBKIT_EDITING_COMMAND_CUT, Key::Grab},
    {"Copy", "copy", "<Control>c", WEBKIT_EDITING_COMMAND_COPY, Key::Grab},
    {"Paste", "paste", "<Control>v", WEBKIT_EDITING_COMMAND_PASTE, Key::Grab},
    {"Paste and Match Style", "paste-and-match-style", "<Control><Alt><Shift>v",
     WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT, Key::Grab},
    {"Delete", "delete", "BackSpace", "Delete", Key::ShowOnly},
    {"Select All", "select-all", "<Control>a", WEBKIT_EDITING_COMMAND_SELECT_ALL, Key::Grab},
};

// A menu of sections: items between separators form one section, drawn with a line between.
class SectionedMenu {
 public:
  void add(const GObjectPtr<GMenuItem>& entry) { g_menu_append_item(section_.get(), entry.get()); }
  void separate() {
    close();
    section_ = newMenu();
  }
  // The finished menu.
  GObjectPtr<GMenu> take() {
    close();
    section_ = newMenu();
    return GObjectPtr<GMenu>::ref(menu_.get());
  }

 private:
  static GObjectPtr<GMenu> newMenu() { return GObjectPtr<GMenu>::adopt(g_menu_new()); }
  void close() {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section_.get())) > 0)
      g_menu_append_section(menu_.get(), nullptr, G_MENU_MODEL(section_.get()));
  }
  GObjectPtr<GMenu> menu_ = newMenu();
  GObjectPtr<GMenu> section_ = newMenu();
};

void addSubmenu(GMenu* bar, const std::string& title, SectionedMenu& menu) {
  g_menu_append_submenu(bar, title.c_str(), G_MENU_MODEL(menu.take().get()));
}

// One action per command, named after its label, with its accelerator, and its item in `menu`.
void addCommands(GtkApplication* app, const MenuActions& actions,
                 const std::vector<MenuCommand>& commands, SectionedMenu& menu) {
  GActionMap* map = G_ACTION_MAP(app);
  for (const MenuCommand& command : commands) {
    if (command.label.empty()) {
      menu.separate();
      continue;
    }
    std::string action = actionName(command.label);
    // Two labels that read alike still get actions of their own.
    while (g_action_map_lookup_action(map, action.c_str())) action += "-2";
    addAction(map, action, [run = actions.command, command] { run(command); });
    if (!command.accelerator.empty())
      setAccelerator(app, "app." + action, command.accelerator.c_str());
    menu.add(item(command.label, "app." + action));
  }
}

}  // namespace

void installMenus(GtkApplication* app, const Options& options, MenuActions actions) {
  GActionMap* map = G_ACTION_MAP(app);
  const std::string& name = options.title;
  auto bar = GObjectPtr<GMenu>::adopt(g_menu_new());

  addAction(map, "about", actions.about);
  addAction(map, "hide", actions.hide);
  addAction(map, "quit", actions.quit);
  setAccelerator(app, "app.hide", "<Control>h");
  setAccelerator(app, "app.quit", "<Control>q");
  SectionedMenu application;
  application.add(item("About " + name, "app.about"));
  application.separate();
  application.add(item("Hide " + name, "app.hide"));
  application.separate();
  application.add(item("Quit " + name, "app.quit"));
  addSubmenu(bar.get(), name, application);

  SectionedMenu program;
  addCommands(app, actions, options.programMenu, program);
  addSubmenu(bar.get(), options.programMenuTitle, program);

  SectionedMenu edit;
  for (const EditItem& entry : kEditItems) {
    if (!entry.label) {
      edit.separate();
      continue;
    }
    const std::string action = std::string("win.") + entry.action;
    if (entry.key == Key::Grab) {
      setAccelerator(app, action, entry.accelerator);
      edit.add(item(entry.label, action));
    } else {
      // Shown in the menu only: the key keeps reaching the web view, which handles it itself.
      edit.add(item(entry.label, action, entry.accelerator));
    }
  }
  addSubmenu(bar.get(), "Edit", edit);

  if (!options.helpMenu.empty()) {
    SectionedMenu help;
    addCommands(app, actions, options.helpMenu, help);
    addSubmenu(bar.get(), "Help", help);
  }

  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
}

void installEditActions(GtkApplicationWindow* window, WebKitWebView* view) {
  for (const EditItem& entry : kEditItems) {
    if (!entry.label) continue;
    addAction(G_ACTION_MAP(window), entry.action, [view, command = entry.command] {
      webkit_web_view_execute_editing_command(view, command);
    });
  }
}

}  // namespace calyra::shell::gtk
