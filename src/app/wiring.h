#pragma once
// The one wiring of services shared by both hosts (the app and the devhost): the start
// order, the page-callable method table, and the handling of the two window events.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/allow_list.h"
#include "core/events.h"
#include "core/json.h"
#include "core/media_route.h"
#include "core/method_table.h"
#include "core/platform.h"
#include "core/result.h"
#include "core/secret_store.h"
#include "core/service.h"
#include "core/workers.h"
#include "services/ffmpeg/service.h"
#include "services/fileaccess/manager.h"

namespace kx {

class VideoService;
class PreferencesService;
class GenAIService;
class RunwayService;
class TemplateService;

struct HostPlatform {
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<Opener> opener;
  std::shared_ptr<AppControl> control;  // ends the run when the package self-test is done
  std::string smokeMarker;  // "--package-smoke" value, empty when not given
  std::vector<std::string> openedFiles;  // "kadrilux FILE...", absolute
  // Where template renders land, fixed for the run (kadrilux-render --out); empty: the
  // folder the user chose in the app, else "Kadrilux" in the desktop's videos folder.
  std::string templateOutputDir;
  // "-threads" for every encode when above 0 (kadrilux-render --jobs); the app leaves it 0.
  int encoderThreads = 0;
  // The niceness of the FFmpeg search (see FFmpegSettings); kadrilux-render sets 0.
  int ffmpegSearchNiceness = 10;
  // The devhost's stand-ins for the browser tests; the app leaves them empty: the Google
  // and Runway APIs' production addresses, and the desktop's secret store.
  std::string googleBase;
  std::string runwayBase;
  std::shared_ptr<SecretStore> secrets;
};

class App {
 public:
  // Builds every service in list order; nothing starts yet. Fails with the message the
  // program prints before exiting 1.
  static Result<std::unique_ptr<App>> build(HostPlatform platform);

  FrontendEvents& events() { return events_; }
  const HostPlatform& platform() const { return platform_; }
  const MethodTable& methods() const { return methods_; }
  const std::vector<std::shared_ptr<Service>>& services() const { return services_; }
  // For the services that run ffmpeg or ffprobe (they read its paths when they need them).
  const std::shared_ptr<FFmpegService>& ffmpeg() const { return ffmpeg_; }
  // The files the media route may serve. The video service keeps it; the template
  // service and the drop handler add to it.
  MediaAllowList& allowList() { return allowList_; }
  // The window's size when the last run ended (from the preferences), and the size to keep
  // for the next run.
  std::pair<int, int> windowSize();
  void rememberWindowSize(int width, int height);
  // What the page server's "/_media" route asks before serving a file.
  MediaRoute& mediaRoute();

  // Start-up hooks in list order; the first failure stops the start:
  // "error starting service '<name>': <cause>". Once all started, staging folders that a
  // killed run left in the known output folders are removed in the background.
  Result<void> startServices();

  // Where exports of ours land, as far as the app knows: the template output folder, the
  // preferences' last export folder and the folders of their recent files.
  std::vector<std::string> knownOutputFolders();
  // Shutdown hooks in reverse list order (only of services that started).
  void stopServices();

  // The end of a run, the same in both hosts: `calls` refuses new calls, every child
  // process is killed and none starts again (the process-wide shutdown token), the
  // shutdown hooks run, and calls still running get `grace` to return. Past it, or when
  // the whole exit takes longer than `grace` + kExitBound, the process ends at once with
  // `status`: destroying the services under live calls would be worse.
  static constexpr std::chrono::milliseconds kExitBound{5000};
  void shutdown(WorkerGroup& calls, int status, std::chrono::milliseconds grace);

  void onRuntimeReady();
  void onFilesDropped(const Json& eventData);

 private:
  App(HostPlatform platform, fileaccess::Manager files);
  void add(std::shared_ptr<Service> service);

  HostPlatform platform_;
  FrontendEvents events_;
  fileaccess::Manager files_;
  MethodTable methods_;
  std::shared_ptr<FFmpegService> ffmpeg_;
  MediaAllowList allowList_;
  std::shared_ptr<VideoService> video_;
  std::shared_ptr<PreferencesService> preferences_;
  std::shared_ptr<GenAIService> genai_;
  std::shared_ptr<RunwayService> runway_;
  std::shared_ptr<TemplateService> templates_;
  std::chrono::system_clock::time_point startedAt_ = std::chrono::system_clock::now();
  std::vector<std::shared_ptr<Service>> services_;
  size_t started_ = 0;
};

}  // namespace kx
