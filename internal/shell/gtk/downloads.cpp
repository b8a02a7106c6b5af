/*
 * Routes the downloads of one web view through a native save dialog. A started download gets two
 * handlers: one opens the dialog when a destination is needed, the other reports failures. The
 * dialog's response then sets the destination or cancels the download, and a cancellation comes
 * back through the failure handler, which drops it.
 */
#include "internal/shell/gtk/downloads.h"

#include <string>
#include <utility>

#include "internal/shell/gtk/gobject.h"
#include "internal/shell/gtk/trace.h"

namespace calyra::shell::gtk {
namespace {

// Borrowed by the handlers of each download, so the "download-started" connection that owns it has
// to outlast them. The view and window are plain pointers and hold no reference.
struct Target {
  WebKitWebView* view;
  GtkWindow* window;
  std::function<void(const std::string&)> onFailed;
};

// One save dialog waiting for its answer; owns both objects until then.
struct PendingSave {
  GObjectPtr<GtkFileChooserNative> chooser;
  GObjectPtr<WebKitDownload> download;
};

void onResponse(GtkNativeDialog*, gint response, gpointer data) {
  auto* pending = static_cast<PendingSave*>(data);
  WebKitDownload* download = pending->download.get();
  // Any other response, closing the dialog included, cancels the download.
  if (response == GTK_RESPONSE_ACCEPT) {
    OwnedText uri(gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(pending->chooser.get())));
    trace(std::string("download saved to ") + uri.c_str());
    // The dialog has already asked before replacing an existing file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.c_str());
  } else {
    trace("download cancelled");
    webkit_download_cancel(download);
  }
  // Releases the dialog and the download together, so neither may be used after this.
  delete pending;
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* target = static_cast<Target*>(data);
  trace(std::string("download ") + suggested + ": asking where to save it");
  // On the heap because this handler returns before the user answers; onResponse deletes it.
  auto* pending = new PendingSave{
      GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
          "Save File", target->window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel")),
      GObjectPtr<WebKitDownload>::ref(download)};
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, suggested);
  g_signal_connect(pending->chooser.get(), "response", G_CALLBACK(onResponse), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->chooser.get()));
  return TRUE;  // the destination is set (or the download cancelled) once the user answers
}

void onFailed(WebKitDownload*, GError* error, gpointer data) {
  // A null error does not match, so it goes on to be reported as "unknown error".
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    return;
  const std::string cause = error && error->message ? error->message : "unknown error";
  trace("download failed: " + cause);
  static_cast<Target*>(data)->onFailed(cause);
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* target = static_cast<Target*>(data);
  // The signal belongs to the whole context, so downloads from other views, or from none, are left
  // alone here.
  if (webkit_download_get_web_view(download) != target->view) return;
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), target);
  g_signal_connect(download, "failed", G_CALLBACK(onFailed), target);
}

}  // namespace

void saveDownloadsWithDialog(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window,
                             std::function<void(const std::string& cause)> onFailed) {
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(onDownloadStarted),
      new Target{view, window, std::move(onFailed)},
      [](gpointer data, GClosure*) { delete static_cast<Target*>(data); }, GConnectFlags{});
}

}  // namespace calyra::shell::gtk
