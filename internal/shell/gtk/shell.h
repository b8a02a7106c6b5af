#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/bridge/table.h"
#include "internal/context/context.h"
#include "internal/errors/error.h"

namespace calyra::shell::gtk {

// An item of the program's own menu; an empty label is a separator.
struct MenuCommand {
  std::string label;
  std::string accelerator;        // GTK accelerator text: "<Control>n"
  std::function<void()> onClick;  // runs on a thread of its own
};

// What the desktop window shows and binds.
struct Options {
  std::string applicationId;  // one instance per user: "com.calyra.app"
  std::string title;          // the window's title and the application's name in its menu
  std::string iconName;       // the icon of the window and the About panel, from the icon theme
  int width = 0;
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
  std::string aboutMessage;  // the About panel's text under the name
  std::string programMenuTitle;
  std::vector<MenuCommand> programMenu;    // the program's own menu, after the application menu
  std::vector<MenuCommand> helpMenu;       // the Help menu, last; none when empty
  bridge::Table bound;                     // the operations the page may call
  std::function<void(Context)> onStartup;  // runs on a thread of its own while the window opens
  std::function<void()> onShutdown;        // runs on the main thread after the window is gone
};

// Shows the window with the embedded page and runs until the user quits or closes it, then
// runs the shutdown hook. Fails only when the window cannot be shown at all.
// One instance per user and display session: when the application already runs, this launch
// raises its window and returns at once (neither hook runs). Without a D-Bus session bus no
// other instance can be found; the application then runs on its own, with a note on standard
// error. The window's size, position and maximised state are kept in ~/.calyra/window.json.
// Main thread, once per process. Work still running after shutdown (calls, start-up, menu
// commands) is not waited for: the process then ends at once, with status 0.
Status run(Options options, int& argc, char**& argv);

}  // namespace calyra::shell::gtk
