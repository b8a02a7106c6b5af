#include "internal/shell/gtk/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "internal/bridge/tasks.h"
#include "internal/shell/gtk/about.h"
#include "internal/shell/gtk/downloads.h"
#include "internal/shell/gtk/gobject.h"
#include "internal/shell/gtk/icons.h"
#include "internal/shell/gtk/menu.h"
#include "internal/shell/gtk/navigation.h"
#include "internal/shell/gtk/page_link.h"
#include "internal/shell/gtk/scheme.h"
#include "internal/shell/gtk/theme.h"
#include "internal/shell/gtk/trace.h"
#include "internal/shell/gtk/web_context.h"
#include "internal/shell/gtk/window_memory.h"

namespace calyra::shell::gtk {
namespace {

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED)
    trace(std::string("page loaded: ") + webkit_web_view_get_uri(view));
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  trace(std::string("page failed to load: ") + uri + ": " + error->message);
  return FALSE;
}

// Whether the machine has a GPU the web process could draw with.
bool hasRenderNode() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

// The web view; floating until the window packs it.
WebKitWebView* makeView(WebKitWebContext* web, WebKitUserContentManager* content) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                            "user-content-manager", content, nullptr));
  // Without a GPU, compositing runs through software GL: it draws nothing better than plain
  // painting does, and costs start-up time and some 90 MiB in the web process.
  if (!hasRenderNode())
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (tracing())
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view),
                                                                TRUE);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
  return view;
}

// Everything the one window of this process needs, from its first activation until the
// application's run returns. Main thread.
struct Session {
  Options options;
  GtkApplication* app = nullptr;
  GtkWidget* window = nullptr;  // null until the first activation, and again once it is gone
  bool opened = false;
  std::unique_ptr<WindowMemory> memory;
  GObjectPtr<WebKitWebContext> web;
  GObjectPtr<WebKitUserContentManager> content;
  std::unique_ptr<PageLink> link;
  std::stop_source stop;
  bridge::Tasks tasks;
};

// The window closes for good: its state is kept and the page hears nothing more. Runs before
// the window's children (the view among them) are destroyed.
void onWindowDestroy(GtkWidget*, gpointer data) {
  auto* session = static_cast<Session*>(data);
  session->memory->save();
  session->memory->stop();
  session->link->detach();
  session->window = nullptr;
}

void openWindow(Session& s) {
  const Options& options = s.options;
  s.web = makeWebContext(kWindowMemory, webExtensionsDirectory());
  WebKitWebContext* web = s.web.get();
  registerPageScheme(web);
  s.content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitWebView* view = makeView(web, s.content.get());

  s.memory = std::make_unique<WindowMemory>(Size{options.width, options.height},
                                            Size{options.minWidth, options.minHeight});
  followPageMode(s.content.get(), view,
                 [memory = s.memory.get()](const std::string& mode) { memory->setMode(mode); });
  s.link = std::make_unique<PageLink>(view, s.content.get(), std::move(s.options.bound));
  const Context context = s.link->context(s.stop.get_token());

  // The page loads first, with its scripts and handlers in place: the web process starts up
  // while the window is built around the view. Nothing below runs a signal of the view before
  // this function returns to the main loop.
  webkit_web_view_load_uri(view, std::string(kPageUri).c_str());
  // Start-up waits on the network; the window does not wait for it.
  s.tasks.start([startup = options.onStartup, context] { startup(context); });

  registerIcons();
  if (!options.iconName.empty()) gtk_window_set_default_icon_name(options.iconName.c_str());
  applyMode(s.memory->mode());
  GtkWidget* window = gtk_application_window_new(s.app);
  s.window = window;
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  if (!options.iconName.empty())
    gtk_window_set_icon_name(GTK_WINDOW(window), options.iconName.c_str());
  GdkGeometry limits{};
  limits.min_width = options.minWidth;
  limits.min_height = options.minHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  s.memory->open(GTK_WINDOW(window));

  confineToPage(view, GTK_WINDOW(window));
  saveDownloadsWithDialog(web, view, GTK_WINDOW(window), [context](const std::string& cause) {
    context.emitText("export-failed", cause);
  });
  installEditActions(GTK_APPLICATION_WINDOW(window), view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Closing the window ends the application: it is never merely hidden.
  g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroy), &s);

  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

void onStartup(GApplication* app, gpointer data) {
  auto* s = static_cast<Session*>(data);
  if (!g_application_get_dbus_connection(app))
    std::fputs(
        "calyra: no D-Bus session bus: running without the check for another running "
        "instance\n",
        stderr);
  MenuActions actions{
      .about =
          [s] {
            if (s->window)
              showAbout(GTK_WINDOW(s->window), s->options.title, s->options.aboutMessage,
                        s->options.iconName);
          },
      .hide =
          [s] {
            if (s->window) gtk_window_iconify(GTK_WINDOW(s->window));
          },
      .quit =
          [s] {
            if (s->window) gtk_widget_destroy(s->window);
          },
      .command = [s](const MenuCommand& command) { s->tasks.start(command.onClick); },
  };
  installMenus(GTK_APPLICATION(app), s->options, std::move(actions));
}

// The first activation opens the window; each later one (another launch of the application)
// brings it to the front.
void onActivate(GApplication*, gpointer data) {
  auto* s = static_cast<Session*>(data);
  if (!s->opened) {
    s->opened = true;
    openWindow(*s);
    return;
  }
  if (!s->window) return;
  trace("activated by another launch: window raised");
  gtk_window_present(GTK_WINDOW(s->window));
}

}  // namespace

Status run(Options options, int& argc, char**& argv) {
  // Without a GPU the view never composites (makeView). Saying so before WebKit starts spares
  // both processes setting up a software GL display they would not draw with: some 40 ms of
  // start-up. A value the user set is kept.
  if (!hasRenderNode()) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  setWebProcessOptions();
  GErrorPtr error;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, error.out())) {
    // GTK words it "Cannot open display: "; the system's texts are lower case.
    std::string text = error ? error.get()->message : "cannot start";
    while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
    if (!text.empty()) text[0] = g_ascii_tolower(text[0]);
    return fail("gtk: " + text);
  }
  g_set_application_name(options.title.c_str());

  Session session;
  session.options = std::move(options);
  auto app = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(session.options.applicationId.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  session.app = app.get();
  g_signal_connect(app.get(), "startup", G_CALLBACK(onStartup), &session);
  g_signal_connect(app.get(), "activate", G_CALLBACK(onActivate), &session);
  // The application takes no command-line arguments; what GTK left is ignored, as before.
  const int status = g_application_run(G_APPLICATION(app.get()), 1, argv);
  if (!session.opened) {
    // Another instance was running and has been asked to show itself.
    return status == 0 ? Status{} : fail("gtk: cannot reach the running instance");
  }

  if (session.window) gtk_widget_destroy(session.window);
  if (session.options.onShutdown) session.options.onShutdown();
  // The process ends now: requests still running are cancelled.
  session.stop.request_stop();
  if (session.tasks.running() > 0 || session.link->callsRunning() > 0) {
    // Threads still at work use objects that static destruction would tear down under them;
    // everything worth keeping is stored by now, so end without it.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return {};
}

}  // namespace calyra::shell::gtk
