#include "shell/run.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>

#include "core/bridge.h"
#include "core/log.h"
#include "core/workers.h"
#include "host/page_server.h"
#include "shell/gtk_dialogs.h"
#include "shell/page_window.h"

namespace kx::shell {

bool initDisplay(int& argc, char**& argv) {
  // The window's Wayland app id and X11 class: the name of the installed desktop entry, so
  // docks and task switchers show its icon and name.
  g_set_prgname("io.github.kadrilux.Kadrilux");
  g_set_application_name("Kadrilux");
  return gtk_init_check(&argc, &argv);
}

int runApp(App& app, const std::shared_ptr<GtkDialogs>& dialogs, MainLoop& loop) {
  std::string secret = randomSecret();
  PageServer server(PageServerOptions{.secret = secret});
  server.setMediaRoute(&app.mediaRoute());
  auto port = server.start();
  if (!port) {
    log::line(port.error().message);
    return 1;
  }

  WorkerGroup workers;
  Bridge bridge(app.methods(), workers, [&app] { app.onRuntimeReady(); });
  PageWindow window(WindowSetup{
      .origin = server.origin(),
      .sessionSecret = secret,
      .bridge = &bridge,
      .onFilesDropped = [&app](const Json& event) { app.onFilesDropped(event); },
      .opener = app.platform().opener,
  });
  dialogs->setParent(window.window());
  app.events().attachSink(window.eventSink());

  int status = 0;
  if (auto started = app.startServices(); !started) {
    log::line(started.error().message);
    status = 1;
  } else {
    auto quit = +[](gpointer loop) -> gboolean {
      static_cast<MainLoop*>(loop)->quitHere();
      return G_SOURCE_CONTINUE;
    };
    guint sigint = g_unix_signal_add(SIGINT, quit, &loop);
    guint sigterm = g_unix_signal_add(SIGTERM, quit, &loop);
    // The window opens at the size it had when it last closed, however the run ended.
    auto [width, height] = app.windowSize();
    window.resize(width, height);
    window.show([&loop] { loop.quitHere(); });
    loop.run();
    g_source_remove(sigint);
    g_source_remove(sigterm);
    auto [closedWidth, closedHeight] = window.size();
    app.rememberWindowSize(closedWidth, closedHeight);
  }

  // Calls still running after their services were told to stop get a short grace; their
  // replies are dropped since the window is going away.
  app.shutdown(workers, status, std::chrono::seconds(5));
  server.stop();
  return status;
}

}  // namespace kx::shell
