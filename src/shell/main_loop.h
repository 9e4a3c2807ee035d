#pragma once
// The GTK main loop the app runs in, and the way anything else ends it.

#include <glib.h>

#include <memory>

#include "core/platform.h"

namespace kx::shell {

class MainLoop final : public AppControl {
 public:
  MainLoop() : loop_(g_main_loop_new(nullptr, FALSE), g_main_loop_unref) {}

  // On the main thread, until quit.
  void run() { g_main_loop_run(loop_.get()); }
  // From any thread: the loop ends on the main thread, between two of its tasks, so a
  // reply on its way to the page is never cut in half.
  void quit() override;
  // Only on the main thread (signal and window handlers run there).
  void quitHere() { g_main_loop_quit(loop_.get()); }

 private:
  // Shared with queued quits, which may run after this object is gone.
  std::shared_ptr<GMainLoop> loop_;
};

}  // namespace kx::shell
