/*
 * Turns WebKit's download signals into save dialogs that do not block. Each started download gets
 * a "decide-destination" handler, which opens a chooser and returns at once; the chooser's
 * "response" then sets the destination or cancels, and its "destroy" frees what was kept for it.
 * The state shared by the dialogs is reference-counted, so handlers that outlive PageDownloads can
 * still read it and see that the parent is gone.
 */
#include "shell/downloads.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "shell/gtk_dialogs.h"

namespace kx::shell {
namespace {

using Shared = std::shared_ptr<DownloadDialogs>;

// One download waiting for its dialog's answer; the dialog owns it.
struct PendingDownload {
  WebKitDownload* download;  // a reference of ours
  Shared shared;
  bool decided = false;
};

// Falls back in steps: the last folder used, the desktop's Downloads folder, then home, since GLib
// returns null when no Downloads folder is configured.
std::string startFolder(const std::string& last) {
  if (!last.empty()) return last;
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return downloads ? downloads : g_get_home_dir();
}

void answer(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDownload*>(data);
  char* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
  // Must be set before the dialog is destroyed below: that runs forget, which would otherwise
  // cancel the download just given a destination.
  pending->decided = true;
  if (path) {
    // Saving to /home/u/Videos/a.mp4 makes the next dialog open in /home/u/Videos.
    pending->shared->lastFolder = std::filesystem::path(path).parent_path().string();
    // The dialog asked before replacing a file.
    webkit_download_set_allow_overwrite(pending->download, TRUE);
    webkit_download_set_destination(pending->download, path);
    g_free(path);
  } else {
    webkit_download_cancel(pending->download);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));  // `pending` goes with it
}

// Also reached when the window closes under an open dialog: the download must not wait
// for an answer that never comes.
void forget(GtkWidget*, gpointer data) {
  auto* pending = static_cast<PendingDownload*>(data);
  if (!pending->decided) webkit_download_cancel(pending->download);
  g_object_unref(pending->download);
  delete pending;
}

gboolean decideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const Shared& shared = *static_cast<Shared*>(data);
  // The window is closing, so there is nothing to attach a dialog to.
  if (!shared->parent) {
    webkit_download_cancel(download);
    return TRUE;
  }
  DialogRequest request{.title = "Save File",
                        .defaultName = suggested ? suggested : "",
                        .defaultFolder = startFolder(shared->lastFolder),
                        .confirmOverwrite = true};
  GtkWidget* dialog = newFileChooser(shared->parent, request, ChooserKind::Save);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // The extra reference keeps the download alive until forget releases it, however long the dialog
  // stays open.
  auto* pending = new PendingDownload{WEBKIT_DOWNLOAD(g_object_ref(download)), shared};
  g_signal_connect(dialog, "response", G_CALLBACK(answer), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(forget), pending);
  gtk_widget_show(dialog);
  return TRUE;  // answered later, by the dialog
}

// Each download's handler owns a heap copy of the shared pointer, deleted with its closure, so it
// does not depend on the PageDownloads member that `data` points to.
void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect_data(download, "decide-destination", G_CALLBACK(decideDestination),
                        new Shared(*static_cast<Shared*>(data)),
                        [](gpointer shared, GClosure*) { delete static_cast<Shared*>(shared); }, GConnectFlags{});
}

}  // namespace

PageDownloads::PageDownloads(WebKitWebContext* context, GtkWidget* parent)
    : context_(context), shared_(std::make_shared<DownloadDialogs>(DownloadDialogs{.parent = parent})) {
  started_ = g_signal_connect(context_, "download-started", G_CALLBACK(downloadStarted), &shared_);
}

PageDownloads::~PageDownloads() {
  // The handler holds the address of shared_, so it has to go before that member does.
  g_signal_handler_disconnect(context_, started_);
  shared_->parent = nullptr;
}

}  // namespace kx::shell
