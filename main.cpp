// The desktop application: the application object bound to the page in a window of its own.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "app.h"
#include "internal/bridge/table.h"
#include "internal/http/global.h"
#include "internal/shell/gtk/shell.h"

namespace {

// Writes `text` as one line on standard error, after the local date and time
// ("2024/05/01 12:30:00 ").
void logLine(const std::string& text) {
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::fprintf(stderr, "%s%s\n", stamp, text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace calyra;
  http::globalInit();  // before any thread
  std::shared_ptr<App> app = NewApp();

  // A File command emits its event through the context that start-up stored; a click that
  // comes before start-up has stored it emits nothing.
  auto emits = [app](std::string event) {
    return [app, event = std::move(event)] { app->context().emit(event); };
  };
  shell::gtk::Options options{
      .applicationId = "com.calyra.app",
      .title = "Calyra",
      .iconName = "com.calyra.app",
      .width = 1024,
      .height = 768,
      .minWidth = 800,
      .minHeight = 600,
      .aboutMessage = "Provisioning with a heartbeat\nv" + app->GetVersion(),
      .programMenuTitle = "File",
      .programMenu = {{"New Project", "<Control>n", emits("menu-new-project")},
                      {"Export Chat", "<Control>e", emits("menu-export")},
                      {"Search…", "<Control>k", emits("menu-search")},
                      {},
                      {"Settings...", "<Control>comma", emits("menu-settings")}},
      .helpMenu = {{"Keyboard Shortcuts", "<Control>slash", emits("menu-shortcuts")}},
      .bound = bridge::appTable(app),
      .onStartup = [app](Context context) { app->startup(std::move(context)); },
      .onShutdown = [app] { app->shutdown(); },
  };
  if (auto status = shell::gtk::run(std::move(options), argc, argv); !status) {
    logLine(status.error().text());
    return 1;
  }
  return 0;
}
