#include "internal/shell/gtk/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "internal/bridge/tasks.h"
#include "internal/shell/gtk/about.h"
#include "internal/shell/gtk/downloads.h"
#include "internal/shell/gtk/gobject.h"
#include "internal/shell/gtk/menu.h"
#include "internal/shell/gtk/navigation.h"
#include "internal/shell/gtk/page_link.h"
#include "internal/shell/gtk/scheme.h"
#include "internal/shell/gtk/trace.h"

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

// The window, centred, with its size and minimum size. Closing it ends the main loop (it is
// never merely hidden) and sets *gone.
GtkWidget* makeWindow(const Options& options, bool* gone) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  GdkGeometry limits{};
  limits.min_width = options.minWidth;
  limits.min_height = options.minHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer gone) {
                     *static_cast<bool*>(gone) = true;
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   gone);
  return window;
}

}  // namespace

Status run(Options options, int& argc, char**& argv) {
  GError* error = nullptr;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &error)) {
    // GTK words it "Cannot open display: "; the system's texts are lower case.
    std::string text = error ? error->message : "cannot start";
    if (error) g_error_free(error);
    while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
    if (!text.empty()) text[0] = g_ascii_tolower(text[0]);
    return fail("gtk: " + text);
  }
  g_set_application_name(options.title.c_str());

  WebKitWebContext* web = webkit_web_context_get_default();
  // One local page and no browsing: the caches a browser keeps for pages it may revisit only
  // hold memory here.
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registerPageScheme(web);
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitWebView* view = makeView(web, content.get());
  bool windowGone = false;
  GtkWidget* window = makeWindow(options, &windowGone);

  auto link = std::make_unique<PageLink>(view, content.get(), std::move(options.bound));
  std::stop_source stop;
  const Context context = link->context(stop.get_token());
  bridge::Tasks tasks;

  confineToPage(view, GTK_WINDOW(window));
  saveDownloadsWithDialog(web, view, GTK_WINDOW(window));

  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
  g_object_unref(accelerators);  // the window keeps it
  MenuActions actions{
      .about = [window,
                &options] { showAbout(GTK_WINDOW(window), options.title, options.aboutMessage); },
      .hide = [window] { gtk_window_iconify(GTK_WINDOW(window)); },
      .quit = [] { gtk_main_quit(); },
      .command = [&tasks](const MenuCommand& command) { tasks.start(command.onClick); },
  };
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), buildMenuBar(options, std::move(actions), view, accelerators),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  webkit_web_view_load_uri(view, std::string(kPageUri).c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  // Start-up waits on the network; the window does not wait for it.
  tasks.start([startup = options.onStartup, context] { startup(context); });

  gtk_main();

  link->detach();
  if (!windowGone) gtk_widget_destroy(window);
  if (options.onShutdown) options.onShutdown();
  // The process ends now: requests still running are cancelled.
  stop.request_stop();
  if (tasks.running() > 0 || link->callsRunning() > 0) {
    // Threads still at work use objects that static destruction would tear down under them;
    // everything worth keeping is stored by now, so end without it.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return {};
}

}  // namespace calyra::shell::gtk
