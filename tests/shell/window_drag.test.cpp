// The page's title bar moves the window: a real press and drag through the X server, with
// the page asking for the move the way the app's title bar does.

#include <gtk/gtk.h>

#include "page_fixture.h"
#include "xdotool.h"

namespace kx::test {
namespace {

struct Origin {
  int x = 0, y = 0;
};

Origin windowOrigin(GtkWidget* window) {
  Origin origin;
  gdk_window_get_origin(gtk_widget_get_window(window), &origin.x, &origin.y);
  return origin;
}

class WindowDragTest : public ShellPage {
 protected:
  // Presses at a point of the page, drags by (dx, dy) and releases; returns how far the
  // window moved.
  Origin dragFrom(int x, int y, int dx, int dy) {
    Origin before = windowOrigin(window->window());
    xdotool({"mousemove", std::to_string(before.x + x), std::to_string(before.y + y), "mousedown", "1"});
    spinUntil([] { return false; }, std::chrono::milliseconds(300));  // the page answers the press
    for (int step = 1; step <= 5; ++step) {
      xdotool({"mousemove", std::to_string(before.x + x + dx * step / 5), std::to_string(before.y + y + dy * step / 5)});
      spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    xdotool({"mouseup", "1"});
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    Origin after = windowOrigin(window->window());
    return {after.x - before.x, after.y - before.y};
  }
};

TEST_F(WindowDragTest, APressThePageHandsOverMovesTheWindowAndOtherPressesDoNot) {
  // Presses on the zone ask for a move; presses elsewhere are the page's own.
  ASSERT_EQ(eval(R"((() => {
    document.getElementById('zone').addEventListener('mousedown', () =>
      window.webkit.messageHandlers['kadrilux-window'].postMessage('drag'));
    return 'ok';
  })())"),
            "ok");
  Origin moved = dragFrom(150, 150, 120, 80);
  EXPECT_EQ(moved.x, 120);
  EXPECT_EQ(moved.y, 80);

  Origin still = dragFrom(20, 20, 60, 40);
  EXPECT_EQ(still.x, 0);
  EXPECT_EQ(still.y, 0);
}

}  // namespace
}  // namespace kx::test
