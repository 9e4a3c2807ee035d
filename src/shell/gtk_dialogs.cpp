/*
 * Builds GTK file choosers and lets any thread ask for one as if it were a plain function call.
 * GtkDialogs sends the work to the main thread, runs the dialog there in a nested loop and passes
 * the chosen path back through a promise. The chooser setup is separate, so a caller may also show
 * the dialog itself and wait for its signal.
 */
#include "shell/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <future>

#include "core/process.h"
#include "shell/main_thread.h"

namespace kx::shell {

GtkWidget* newFileChooser(GtkWidget* parent, const DialogRequest& request, ChooserKind kind) {
  // Indexed by ChooserKind, so the rows must stay in the order Open, Save, Folder.
  static constexpr struct {
    GtkFileChooserAction action;
    const char* accept;
  } kKinds[] = {{GTK_FILE_CHOOSER_ACTION_OPEN, "_Open"},
                {GTK_FILE_CHOOSER_ACTION_SAVE, "_Save"},
                {GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select"}};
  const auto& k = kKinds[static_cast<int>(kind)];
  GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), parent ? GTK_WINDOW(parent) : nullptr,
                                                  k.action, "_Cancel", GTK_RESPONSE_CANCEL, k.accept,
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  for (const auto& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    // The chooser takes ownership of the filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (!request.defaultFolder.empty()) gtk_file_chooser_set_current_folder(chooser, request.defaultFolder.c_str());
  // A suggested name and an overwrite question make sense only where a new file can be named.
  if (kind == ChooserKind::Save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.confirmOverwrite);
    if (!request.defaultName.empty()) gtk_file_chooser_set_current_name(chooser, request.defaultName.c_str());
  }
  return dialog;
}

namespace {

// Gives no value when the user cancels, closes the dialog or accepts something without a local
// path.
std::optional<std::string> runOnMainThread(GtkWidget* parent, const DialogRequest& request, ChooserKind kind) {
  GtkWidget* dialog = newFileChooser(parent, request, kind);
  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = path;
      g_free(path);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

std::optional<std::string> GtkDialogs::run(const DialogRequest& request, ChooserKind kind) {
  std::promise<std::optional<std::string>> answer;
  auto future = answer.get_future();
  // Capturing by reference works because this call does not return before the future is filled. On
  // the main thread itself the task runs immediately, so the wait below finds its answer ready.
  onMainThread([&] { answer.set_value(runOnMainThread(parent_, request, kind)); });
  return future.get();
}

std::optional<std::string> GtkDialogs::openFile(const DialogRequest& request) { return run(request, ChooserKind::Open); }
std::optional<std::string> GtkDialogs::saveFile(const DialogRequest& request) { return run(request, ChooserKind::Save); }
std::optional<std::string> GtkDialogs::chooseFolder(const DialogRequest& request) {
  return run(request, ChooserKind::Folder);
}

Result<void> XdgOpener::open(const std::string& target) { return spawnDetached({program_, target}); }

}  // namespace kx::shell
