#pragma once

#include <memory>

#include "app/wiring.h"
#include "shell/main_loop.h"

namespace kx::shell {

// True when a display can be opened; must be called before anything else of GTK.
bool initDisplay(int& argc, char**& argv);

// Serves the page, shows the window, starts the services and runs `loop` until the
// window closes, SIGINT/SIGTERM arrives or someone quits it; then stops everything.
// Returns the exit status.
int runApp(App& app, const std::shared_ptr<class GtkDialogs>& dialogs, MainLoop& loop);

}  // namespace kx::shell
