#pragma once
// The page's title bar moves the window: the page says "drag" through the script message
// handler "kadrilux-window" when the primary button goes down on a free part of its title
// bar, and the shell starts the window manager's move with the press it saw itself (the
// page cannot know screen positions or event times).

#include "shell/gtk_types.h"

namespace kx::shell {

class WindowDrag {
 public:
  WindowDrag(GtkWidget* window, GtkWidget* view, WebKitUserContentManager* content);
  ~WindowDrag();
  WindowDrag(const WindowDrag&) = delete;
  WindowDrag& operator=(const WindowDrag&) = delete;

  static constexpr const char* kHandler = "kadrilux-window";

 private:
  void pressed(int button, int rootX, int rootY, unsigned time);
  void released();
  void requested();

  GtkWidget* window_;
  GtkWidget* view_;
  WebKitUserContentManager* content_;
  unsigned long pressHandler_ = 0, releaseHandler_ = 0, messageHandler_ = 0;
  // The primary button press still held, if any: a "drag" that arrives after its release
  // (the page answers asynchronously) starts nothing.
  bool held_ = false;
  int rootX_ = 0, rootY_ = 0;
  unsigned time_ = 0;
};

}  // namespace kx::shell
