// Kadrilux: the desktop app's entry point. Builds the services in order, then hands them
// to the GTK shell, which runs until the window closes.

#include <cstring>
#include <string>

#include "app/wiring.h"
#include "core/log.h"
#include "host/assets.h"
#include "services/data_dir.h"
#include "shell/gtk_dialogs.h"
#include "shell/run.h"

namespace {

// "--package-smoke VALUE" or "--package-smoke=VALUE"; nothing else is read.
std::string smokeMarker(int argc, char** argv) {
  constexpr std::string_view flag = "--package-smoke";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == flag && i + 1 < argc) return argv[i + 1];
    if (arg.starts_with(flag) && arg.size() > flag.size() && arg[flag.size()] == '=') {
      return std::string(arg.substr(flag.size() + 1));
    }
  }
  return {};
}

}  // namespace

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
  auto app = App::build(HostPlatform{
      .dialogs = dialogs, .opener = std::make_shared<shell::XdgOpener>(), .smokeMarker = smokeMarker(argc, argv)});
  if (!app) {
    log::line(app.error().message);
    return 1;
  }
  if (auto tree = assets::checkPageTree(); !tree) {
    log::linef("Failed to create sub filesystem: {}", tree.error().message);
    return 1;
  }
  return shell::runApp(**app, dialogs);
}
