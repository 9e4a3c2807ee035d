// kadrilux-devhost: the app's services and page behind an HTTP bridge on loopback, for
// browser tests and for working on the page with hot reload.
//
//   kadrilux-devhost [--port N] [--home DIR] [--google-base URL] [--runway-base URL] [--memory-secrets]
//
// --google-base and --runway-base aim the Google and Runway services at other API bases
// (a fake); --memory-secrets keeps the API keys in memory instead of the desktop's keyring.

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/wiring.h"
#include "core/bridge.h"
#include "core/log.h"
#include "event_stream.h"
#include "host/assets.h"
#include "host/page_server.h"
#include "http_json.h"
#include "memory_secrets.h"
#include "core/data_dir.h"
#include "core/version.h"
#include "test_controls.h"

namespace {

// An empty home leaves HOME as it is.
struct Options {
  int port = 0;
  std::string home;
  std::string googleBase;
  std::string runwayBase;
  bool memorySecrets = false;
  std::vector<std::string> openedFiles;  // as "kadrilux FILE..." would open them
};

constexpr const char* kUsage =
    "usage: kadrilux-devhost [--port N] [--home DIR] [--google-base URL] [--runway-base URL] [--memory-secrets] "
    "[--open FILE]...";

// Goes through the arguments left to right. A repeated option overwrites its earlier value, except
// --open, which adds another file. A value option in last place fails the i + 1 < argc test and
// ends in the "unknown argument" error.
kx::Result<Options> parseArgs(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--memory-secrets") {
      options.memorySecrets = true;
    } else if ((arg == "--port" || arg == "--home" || arg == "--google-base" || arg == "--runway-base" ||
                arg == "--open") &&
               i + 1 < argc) {
      // Takes the next argument whatever it looks like: "--home --port" sets home to "--port". The
      // increment keeps the loop from reading the value as an option.
      std::string value = argv[++i];
      if (arg == "--open") {
        options.openedFiles.push_back(value);
      } else if (arg == "--home") {
        options.home = value;
      } else if (arg == "--google-base") {
        options.googleBase = value;
      } else if (arg == "--runway-base") {
        options.runwayBase = value;
      } else {
        char* end = nullptr;
        long port = std::strtol(value.c_str(), &end, 10);
        // The number must reach the end of the text, so "80x" is refused. One too large for a long
        // comes back from strtol as the largest long and fails the range check.
        if (*end != '\0' || port < 0 || port > 65535) return kx::failf("invalid port {}", value);
        options.port = static_cast<int>(port);
      }
    } else {
      return kx::failf("unknown argument {}; {}", arg, kUsage);
    }
  }
  return options;
}

// The devhost's run is its wait for SIGINT or SIGTERM; quitting hands it the latter.
class SignalQuit final : public kx::AppControl {
 public:
  // Sent to the process rather than to one thread. Once main has blocked the signal it stays
  // pending until sigwait takes it, so a quit() that comes before the wait is not lost.
  void quit() override { ::kill(::getpid(), SIGTERM); }
};

// The handlers hold references to app and bridge, so both must stay alive for as long as the
// server handles requests.
void serveBridge(httplib::Server& server, kx::App& app, const kx::Bridge& bridge) {
  using namespace kx;
  // httplib refuses a larger body before the handler runs.
  server.set_payload_max_length(kMaxBridgeMessage);
  server.Post("/_bridge/call", [&bridge](const httplib::Request& request, httplib::Response& response) {
    auto body = devhost::parseBody(request, response);
    if (!body) return;
    auto call = parseCallRequest(std::move(*body));
    // 400 is for a request that does not describe a call; a call that was made and failed goes out
    // below with 200 and its error in the body.
    if (!call) return devhost::answerCall(response, 400, std::unexpected(call.error()));
    devhost::answerCall(response, 200, bridge.call(*call));
  });
  server.Post("/_bridge/ready", [&app](const httplib::Request&, httplib::Response& response) {
    app.onRuntimeReady();
    devhost::answerOk(response, nullptr);
  });
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kx;
  auto options = parseArgs(argc, argv);
  if (!options) {
    std::fprintf(stderr, "kadrilux-devhost: %s\n", options.error().message.c_str());
    return 2;
  }
  // Comes before DataDir() and App::build, so whatever they read from HOME is the chosen folder,
  // and before main has started threads that could read the environment meanwhile.
  if (!options->home.empty()) setenv("HOME", options->home.c_str(), 1);
  // Not fatal: the devhost goes on without a log file.
  if (auto opened = InitLogFile(DataDir(), versionString()); !opened) {
    log::linef("Could not open the log file: {}", opened.error().message);
  }

  // Kept here as well as given to the app, because the test controls fill and read the same two
  // objects.
  auto dialogs = std::make_shared<devhost::QueuedDialogs>();
  auto opener = std::make_shared<devhost::RecordingOpener>();
  auto app = App::build(HostPlatform{
      .dialogs = dialogs,
      .opener = opener,
      .control = std::make_shared<SignalQuit>(),
      .smokeMarker = "",
      .openedFiles = options->openedFiles,
      .googleBase = options->googleBase,
      .runwayBase = options->runwayBase,
      .secrets = options->memorySecrets ? std::make_shared<devhost::MemorySecretStore>() : nullptr});
  if (!app) {
    log::line(app.error().message);
    return 1;
  }
  if (auto tree = assets::checkPageTree(); !tree) {
    log::linef("Failed to create sub filesystem: {}", tree.error().message);
    return 1;
  }

  // Signals are taken by a waiting thread so shutdown runs in ordinary code.
  sigset_t stopSignals;
  // A new thread inherits the signal mask, so the block has to be in place before the services and
  // the server start theirs; otherwise one of those threads could take the signal and end the
  // process without a shutdown.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::string secret = randomSecret();
  PageServer server(PageServerOptions{.secret = secret, .port = options->port, .devhostAccess = true});
  server.setMediaRoute(&(*app)->mediaRoute());
  WorkerGroup workers;
  Bridge bridge((*app)->methods(), workers, [&] { (*app)->onRuntimeReady(); });
  auto events = std::make_shared<devhost::EventStream>();
  serveBridge(server.http(), **app, bridge);
  events->serve(server.http());
  devhost::serveTestControls(server.http(), **app, *dialogs, *opener);
  (*app)->events().attachSink(events);

  // The routes and the event sink are in place by now, but the server starts only afterwards, so
  // no request reaches an app whose services have not started.
  if (auto started = (*app)->startServices(); !started) {
    log::line(started.error().message);
    return 1;
  }
  auto port = server.start();
  if (!port) {
    log::line(port.error().message);
    (*app)->stopServices();
    return 1;
  }
  // Prints the port that start() returned, not the one asked for. The token is the secret given to
  // the server above.
  std::printf("kadrilux devhost: http://127.0.0.1:%d/?token=%s\n", *port, secret.c_str());
  // Standard output to a pipe is buffered in full, and the process now blocks in sigwait; without
  // the flush a test waiting for this line would not see it.
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  (*app)->shutdown(workers, 0, std::chrono::seconds(5));
  // A stream with a connected client goes on until it is closed, so this comes before
  // server.stop().
  events->close();
  server.stop();
  return 0;
}
