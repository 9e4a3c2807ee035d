#pragma once
// The one wiring of services shared by both hosts (the app and the devhost): the start
// order, the page-callable method table, and the handling of the two window events.

#include <memory>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/json.h"
#include "core/media_route.h"
#include "core/method_table.h"
#include "core/platform.h"
#include "core/result.h"
#include "core/service.h"
#include "services/fileaccess/manager.h"
#include "services/ffmpeg/service.h"
#include "services/video/allow_list.h"

namespace kx {

class VideoService;

struct HostPlatform {
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<Opener> opener;
  std::shared_ptr<AppControl> control;  // ends the run when the package self-test is done
  std::string smokeMarker;  // "--package-smoke" value, empty when not given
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
  // What the page server's "/_media" route asks before serving a file.
  MediaRoute& mediaRoute();

  // Start-up hooks in list order; the first failure stops the start:
  // "error starting service '<name>': <cause>".
  Result<void> startServices();
  // Shutdown hooks in reverse list order (only of services that started).
  void stopServices();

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
  std::vector<std::shared_ptr<Service>> services_;
  size_t started_ = 0;
};

}  // namespace kx
