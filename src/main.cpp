// Kadrilux: the desktop app's entry point. Builds the services in order, then hands them
// to the GTK shell, which runs until the window closes.

#include "app/wiring.h"
#include "core/data_dir.h"
#include "core/log.h"
#include "host/assets.h"
#include "services/launch/opened_files.h"
#include "services/package_smoke/args.h"
#include "core/version.h"
#include "shell/gtk_dialogs.h"
#include "shell/main_loop.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  using namespace kx;
  if (auto opened = InitLogFile(DataDir(), versionString()); !opened) {
    log::linef("Could not open the log file: {}", opened.error().message);
  }
  if (!shell::initDisplay(argc, argv)) {
    log::line("[App] no display available: Kadrilux needs a graphical session (DISPLAY or WAYLAND_DISPLAY)");
    return 1;
  }
  auto dialogs = std::make_shared<shell::GtkDialogs>();
  auto loop = std::make_shared<shell::MainLoop>();
  auto app = App::build(HostPlatform{.dialogs = dialogs,
                                     .opener = std::make_shared<shell::XdgOpener>(),
                                     .control = loop,
                                     .smokeMarker = smoke::markerFromArgs(argc, argv),
                                     .openedFiles = launch::filesFromArgs(argc, argv)});
  if (!app) {
    log::line(app.error().message);
    return 1;
  }
  if (auto tree = assets::checkPageTree(); !tree) {
    log::linef("Failed to create sub filesystem: {}", tree.error().message);
    return 1;
  }
  return shell::runApp(**app, dialogs, *loop);
}
