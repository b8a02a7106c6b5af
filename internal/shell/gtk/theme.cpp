/*
 * Keeps GTK's dark-theme preference in step with the mode the page shows. followPageMode injects a
 * watcher script whose messages reach onReport, which checks them and passes the mode to applyMode
 * and then to the caller's callback. applyMode also works alone, before a page has loaded.
 */
#include "internal/shell/gtk/theme.h"

#include <gtk/gtk.h>

#include <utility>

#include "internal/shell/gtk/gobject.h"
#include "internal/shell/gtk/scheme.h"
#include "internal/shell/gtk/trace.h"

namespace calyra::shell::gtk {
namespace {

// The script and its handler must share this world, or the watcher would not find the handler to
// post to.
constexpr const char* kWorld = "calyra-shell";
// The watcher script spells this name out too, so both must change together.
constexpr const char* kHandler = "calyraMode";

// The page's mode is its root element's data-mode: "light" is light, anything else dark.
constexpr const char* kWatcher = R"js((() => {
  const root = document.documentElement;
  if (!root) return;
  let last = null;
  const report = () => {
    const mode = root.getAttribute("data-mode") === "light" ? "light" : "dark";
    if (mode === last) return;
    last = mode;
    window.webkit.messageHandlers.calyraMode.postMessage(mode);
  };
  new MutationObserver(report).observe(root, { attributes: true, attributeFilter: ["data-mode"] });
  report();
})();)js";

// Owned by the signal connection, which deletes it when the handler goes; the view is only
// borrowed.
struct Follower {
  WebKitWebView* view;
  std::function<void(const std::string&)> changed;
};

void onReport(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* follower = static_cast<Follower*>(data);
  const char* uri = webkit_web_view_get_uri(follower->view);
  if (!uri || !isPageUri(uri)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  OwnedText text(jsc_value_to_string(value));
  const std::string mode = text.c_str();
  // Other strings are dropped, so the callback receives only these two values.
  if (mode != "dark" && mode != "light") return;
  applyMode(mode);
  if (follower->changed) follower->changed(mode);
}

}  // namespace

void applyMode(const std::string& mode) {
  // Anything but "dark", even an empty string, selects light.
  const gboolean dark = mode == "dark";
  GtkSettings* settings = gtk_settings_get_default();
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  // Written only on a difference, so a repeated mode does not make GTK restyle its widgets.
  if (current != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  trace(std::string("theme: ") + (dark ? "dark" : "light"));
}

void followPageMode(WebKitUserContentManager* content, WebKitWebView* view,
                    std::function<void(const std::string&)> changed) {
  UniqueHandle<WebKitUserScript*, webkit_user_script_unref> script(webkit_user_script_new_for_world(
      kWatcher, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
      kWorld, nullptr, nullptr));
  // The manager takes its own reference, so the handle may release the script on return.
  webkit_user_content_manager_add_script(content, script.get());

  webkit_user_content_manager_register_script_message_handler_in_world(content, kHandler, kWorld);
  const std::string signal = std::string("script-message-received::") + kHandler;
  g_signal_connect_data(
      content, signal.c_str(), G_CALLBACK(onReport), new Follower{view, std::move(changed)},
      [](gpointer data, GClosure*) { delete static_cast<Follower*>(data); }, GConnectFlags{});
}

}  // namespace calyra::shell::gtk
