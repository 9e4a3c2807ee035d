// A download the page starts, answered in the real GTK save dialog the way a user would:
// it lands where the dialog says, or nowhere when the dialog is cancelled. WebKit's own
// way, without asking, would be the Downloads folder or the home folder.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <random>

#include "page_fixture.h"
#include "services/provenance/programs.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

GtkFileChooser* openFileChooser() {
  GtkFileChooser* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_FILE_CHOOSER(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

std::string chooserFile(GtkFileChooser* chooser) {
  char* file = gtk_file_chooser_get_filename(chooser);
  std::string path = file ? file : "";
  g_free(file);
  return path;
}

// The download's end as WebKit reports it.
struct DownloadWatch {
  bool finished = false;
  bool cancelled = false;
};

void watchDownloads(WebKitWebContext* context, DownloadWatch* watch) {
  g_signal_connect(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer w) {
                     g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer w) {
                                        static_cast<DownloadWatch*>(w)->cancelled =
                                            g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                                            WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
                                      }),
                                      w);
                     g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer w) {
                                        static_cast<DownloadWatch*>(w)->finished = true;
                                      }),
                                      w);
                   }),
                   watch);
}

// Where WebKit puts a download nobody asked about; a copy found there is removed, so a
// failing run leaves the desktop as it found it.
std::vector<std::string> strayCopies(const std::string& name) {
  std::vector<std::string> found;
  std::vector<std::string> places{g_get_home_dir()};
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) places.emplace_back(downloads);
  for (const auto& place : places) {
    fs::path stray = fs::path(place) / name;
    if (std::error_code ec; fs::exists(fs::symlink_status(stray, ec))) {
      found.push_back(stray.string());
      fs::remove(stray, ec);
    }
  }
  return found;
}

TEST_F(ShellPage, ADownloadGoesWhereTheSaveDialogSaysOrNowhereWhenCancelled) {
  DownloadWatch watch;
  watchDownloads(webkit_web_view_get_context(window->view()), &watch);
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "saved" : "cancelled");
    watch = {};
    TempDir chosen;
    // A name of this run only, so a copy in the home folder can be nothing else.
    std::string name = "kadrilux-report-" + std::to_string(std::random_device{}()) + ".txt";
    // A block, so the second round's `const` is not a redeclaration the page refuses.
    ASSERT_EQ(eval("{ const a = document.getElementById('download'); a.download = '" + name + "'; a.click(); } 'ok'"),
              "ok");

    GtkFileChooser* chooser = nullptr;
    bool asked = spinUntil([&] { return (chooser = openFileChooser()) != nullptr; }, std::chrono::seconds(10));
    if (asked) {
      char* suggested = gtk_file_chooser_get_current_name(chooser);
      EXPECT_EQ(std::string(suggested ? suggested : ""), name);
      g_free(suggested);
      EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
      if (accept) {
        gtk_file_chooser_set_current_folder(chooser, chosen.str().c_str());
        gtk_file_chooser_set_current_name(chooser, "kept.txt");
        // The chooser takes a new folder in a moment: the answer waits until it shows the file.
        EXPECT_TRUE(spinUntil([&] { return chooserFile(chooser) == chosen.str("kept.txt"); }, std::chrono::seconds(5)));
      }
      // Its button, as a user would: the dialog checks the name before it answers.
      gtk_button_clicked(GTK_BUTTON(
          gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL)));
    }
    EXPECT_TRUE(asked) << "no save dialog was shown";
    ASSERT_TRUE(spinUntil([&] { return watch.finished; })) << "the download never ended";
    EXPECT_EQ(strayCopies(name), std::vector<std::string>{}) << "saved without asking";
    if (accept) {
      EXPECT_FALSE(watch.cancelled);
      EXPECT_EQ(readAll(chosen.str("kept.txt")), kDownloadBody);
      EXPECT_EQ(entriesOf(chosen.path()), std::set<std::string>{"kept.txt"});
    } else {
      EXPECT_TRUE(watch.cancelled);
      EXPECT_EQ(entriesOf(chosen.path()), std::set<std::string>{});
    }
  }
}

}  // namespace
}  // namespace kx::test
