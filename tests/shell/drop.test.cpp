// A real drag from another window onto the web view, driven by xdotool through the X
// server, the way a user drags files from a file manager.

#include <gtk/gtk.h>

#include <fstream>

#include "host/files_dropped.h"
#include "page_fixture.h"
#include "support/temp_dir.h"
#include "xdotool.h"

namespace kx::test {
namespace {

// A small window that offers file URIs when dragged, like a file manager's icon.
class DragSource {
 public:
  // The drag-data-get handler keeps a bare pointer to this object, so a DragSource must stay where
  // it was built for as long as its window exists.
  explicit DragSource(std::vector<std::string> uris) : uris_(std::move(uris)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 120, 120);
    // At 120 by 120 pixels the window's centre falls on (1310, 80), the point where the test
    // presses the button, so this position and that gesture must change together.
    gtk_window_move(GTK_WINDOW(window_), 1250, 20);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_), box);
    GtkTargetEntry entry{const_cast<char*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
                       auto& uris = static_cast<DragSource*>(self)->uris_;
                       // The array borrows the strings in uris_ and must end in a null. GTK copies
                       // the URIs into the selection, so the array may go when the handler
                       // returns.
                       std::vector<gchar*> list;
                       for (auto& u : uris) list.push_back(u.data());
                       list.push_back(nullptr);
                       gtk_selection_data_set_uris(data, list.data());
                     }),
                     this);
    gtk_widget_show_all(window_);
  }
  ~DragSource() { gtk_widget_destroy(window_); }

 private:
  std::vector<std::string> uris_;
  GtkWidget* window_;
};

TEST_F(ShellPage, NativeDropReachesThePageWithRealPathsAndTargetDetails) {
  TempDir dir;
  // The space in the first name becomes %20 in its URI, so comparing the payload with these paths
  // also checks that the escape was undone.
  std::vector<std::string> paths{dir.str("clip one.wav"), dir.str("cover.png")};
  std::vector<std::string> uris;
  for (const auto& p : paths) {
    std::ofstream(p) << "x";
    gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    uris.emplace_back(uri);
    g_free(uri);
  }
  // SetUp's callback looks up onDropped at each drop, so replacing it after the window exists
  // still takes effect.
  onDropped = [this](const Json& e) {
    handleFilesDropped(e, [](const std::string&) -> Result<void> { return {}; }, nullptr, events);
  };
  DragSource source(uris);
  spinUntil([] { return false; }, std::chrono::milliseconds(300));  // let the source window map

  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window->view())), &ox, &oy);
  int tx = ox + 250, ty = oy + 200;  // inside #zone (100..400, 100..300), over its inner span
  // The first move, from (1310, 80) to (1290, 90), stays inside the source window and is long
  // enough for GTK to turn the press into a drag.
  xdotoolInBackground({"mousemove", "1310", "80", "mousedown", "1", "sleep", "0.2", "mousemove", "1290", "90", "sleep",
                       "0.2", "mousemove", std::to_string(tx - 10), std::to_string(ty - 10), "sleep", "0.3", "mousemove",
                       std::to_string(tx), std::to_string(ty)});
  ASSERT_TRUE(spinUntil([&] {
    return eval("document.getElementById('zone').classList.contains('file-drop-target-active') ? 'y' : 'n'") == "y";
  })) << "the hovered drop target is not marked";

  // The class can already appear at the stop 10 pixels short, with 0.3 seconds of the gesture
  // left; a release then would report (240, 190) instead of (250, 200).
  spinUntil([] { return false; }, std::chrono::milliseconds(800));  // the last move lands on (tx, ty)
  xdotoolInBackground({"mouseup", "1"});
  ASSERT_TRUE(spinUntil([&] { return receivedEvent("files-dropped"); }));
  Json payload;
  for (const auto& m : received()) {
    if (m.value("event", "") == "files-dropped") payload = m["payload"];
  }
  EXPECT_EQ(payload["files"], Json(paths));
  EXPECT_EQ(payload["details"]["id"], "zone");
  EXPECT_EQ(payload["details"]["attributes"]["data-native-drop-id"], "audio");
  EXPECT_EQ(payload["details"]["classList"], Json::parse(R"(["zone","big"])"));
  EXPECT_EQ(payload["details"]["x"], 250);
  EXPECT_EQ(payload["details"]["y"], 200);
  // The count is joined to '' because eval yields a value only for strings.
  EXPECT_EQ(eval("document.querySelectorAll('.file-drop-target-active').length + ''"), "0");
}

}  // namespace
}  // namespace kx::test
