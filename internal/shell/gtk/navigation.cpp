/*
 * Rules on each navigation or new-window request of a web view through one handler on the
 * decide-policy signal. Addresses isPageUri accepts load in place; the rest are stopped, and
 * opensOutside picks the ones handed to the desktop. No state is kept between requests: the window
 * arrives as the signal's user data.
 */
#include "internal/shell/gtk/navigation.h"

#include <string>
#include <string_view>

#include "internal/shell/gtk/gobject.h"
#include "internal/shell/gtk/scheme.h"
#include "internal/shell/gtk/trace.h"

namespace calyra::shell::gtk {
namespace {

bool opensOutside(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:"}) {
    if (uri.size() >= scheme.size() &&
        g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0)
      return true;
  }
  return false;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer window) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: WebKit's own handling (show, or download)
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  // A new-window request never leaves here, even for a page address: it is ignored below and only
  // traced.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isPageUri(uri)) return FALSE;

  webkit_policy_decision_ignore(decision);
  if (opensOutside(uri)) {
    trace("opening outside: " + uri);
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(GTK_WINDOW(window), uri.c_str(), GDK_CURRENT_TIME, &error))
      trace(takeError(error, "cannot open " + uri).text());
  } else {
    trace("navigation refused: " + uri);
  }
  // TRUE ends the signal, so WebKit's default decision does not run after ours.
  return TRUE;
}

}  // namespace

void confineToPage(WebKitWebView* view, GtkWindow* window) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), window);
}

}  // namespace calyra::shell::gtk
