// Kadrilux: the desktop app's entry point. Builds the services in order, then hands them
// to the GTK shell, which runs until the window closes.

#include <cstdio>
#include <string>
#include <string_view>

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

namespace {

constexpr const char* kHelp =
    "usage: kadrilux [FILE...]\n"
    "\n"
    "Turns stills, sounds and videos into short finished videos. The images, sounds and\n"
    "videos given are opened in the workspaces that take them.\n"
    "\n"
    "  --help       print this text and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Exports from a terminal, without a window: kadrilux-render --help";

// --help or --version before any other option's end ("--"), answered on the terminal
// without a log, a display or a service.
const char* terminalQuestion(int argc, char** argv) {
  // Starts at 1 to pass over the program name. The first match wins, so "--version --help" prints
  // the version, and a file named "--help" can still be given after "--".
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return "help";
    if (arg == "--version") return "version";
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kx;
  if (const char* asked = terminalQuestion(argc, argv)) {
    // The temporary version string lives until the end of this full expression, so its c_str()
    // stays valid while printf reads it.
    std::printf("%s\n", std::string_view(asked) == "help" ? kHelp : ("kadrilux " + versionString()).c_str());
    return 0;
  }
  // Failing to open the log file is only reported; the app still starts.
  if (auto opened = InitLogFile(DataDir(), versionString()); !opened) {
    log::linef("Could not open the log file: {}", opened.error().message);
  }
  // Without a display the process ends with 1 here, before any service is built.
  if (!shell::initDisplay(argc, argv)) {
    log::line("[App] no display available: Kadrilux needs a graphical session (DISPLAY or WAYLAND_DISPLAY)");
    return 1;
  }
  // The dialogs and the loop are shared: the App gets them through HostPlatform and runApp gets
  // the same objects below, so the services and the shell act on one loop.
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
  // Checked before the shell runs, so a page tree that fails its check ends the process with 1.
  if (auto tree = assets::checkPageTree(); !tree) {
    log::linef("Failed to create sub filesystem: {}", tree.error().message);
    return 1;
  }
  // What runApp returns is the exit status.
  return shell::runApp(**app, dialogs, *loop);
}
