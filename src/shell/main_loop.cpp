/*
 * Stops the main loop from a main-thread task holding its own reference.
 */
#include "shell/main_loop.h"

#include "shell/main_thread.h"

namespace kx::shell {

void MainLoop::quit() {
  onMainThread([loop = loop_] { g_main_loop_quit(loop.get()); });
}

}  // namespace kx::shell
