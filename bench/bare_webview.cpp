// The floor of the desktop figures: a GTK window of the application's size with one
// WebKitWebView loading an empty page from a custom scheme, and nothing else. It runs until it
// is closed or signalled. Given an address (bare_webview URI), it loads that instead: the
// page served by calyra-dev, or a floor page of the stream benchmark, in a window like the
// application's. Its content manager is made explicitly, as the application's is, so
// the drawn-mark library (drawn_mark.cpp) can watch both programs the same way.
// With CALYRA_BENCH_DRAW_AS_APP set, it draws as the application's window does: on a machine
// without a GPU, with no compositing and no GL display set up for it (see run and makeView in
// internal/shell/gtk/shell.cpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr char kPage[] =
    "<!doctype html><html><head><title>bare</title></head><body></body></html>";

void onRequest(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

// Whether the machine has a GPU the web process could draw with.
bool hasRenderNode() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool drawAsApp = std::getenv("CALYRA_BENCH_DRAW_AS_APP") && !hasRenderNode();
  if (drawAsApp) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  gtk_init(&argc, &argv);
  WebKitWebContext* web = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(web, "bare", onRequest, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(web), "bare");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);  // the view keeps it
  if (drawAsApp)
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argc > 1 ? argv[1] : "bare://page/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
