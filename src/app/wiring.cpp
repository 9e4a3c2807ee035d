/*
 * Creates the services, hands them shared state and carries them from start to exit. build puts an
 * App on the heap and adds the services one after another, each binding its page methods as it is
 * added; startServices, onRuntimeReady and shutdown then act on that list and on the shared
 * events. Services are handed each other through the App's members, so one must be created before
 * those that take it. The accessors that dereference these members need a finished build.
 */
#include "app/wiring.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/data_dir.h"
#include "core/log.h"
#include "core/shutdown.h"
#include "core/text.h"
#include "host/files_dropped.h"
#include "app/fonts.h"
#include "host/secret_service_store.h"
#include "host/user_folders.h"
#include "services/captions/service.h"
#include "services/genai/service.h"
#include "services/launch/service.h"
#include "services/package_smoke/service.h"
#include "services/preferences.h"
#include "services/provenance/export.h"
#include "services/runway/service.h"
#include "services/startup_probe.h"
#include "services/templates/service.h"
#include "services/updater.h"
#include "core/version.h"
#include "services/video/service.h"

namespace kx {

Result<std::unique_ptr<App>> App::build(HostPlatform platform) {
  fileaccess::Manager files = TRY_WITH(fileaccess::Manager::New(DataDir()), "Failed to initialize file access");
  // The heap keeps the App at one address while the unique_ptr moves to the caller, so the raw
  // pointer captured by the launch hooks below holds for as long as the App lives.
  std::unique_ptr<App> app(new App(std::move(platform), std::move(files)));
  // The list order is the start order; shutdown runs in reverse.
  app->add(app->ffmpeg_ = std::make_shared<FFmpegService>(
               app->events_, FFmpegSettings{.encoderThreads = app->platform_.encoderThreads,
                                              .searchNiceness = app->platform_.ffmpegSearchNiceness}));
  app->add(app->video_ = std::make_shared<VideoService>(VideoServiceDeps{
               .events = app->events_, .ffmpeg = app->ffmpeg_, .files = app->files_, .allowList = app->allowList_,
               .dialogs = app->platform_.dialogs, .opener = app->platform_.opener}));
  auto secrets = app->platform_.secrets ? app->platform_.secrets : std::make_shared<SecretServiceStore>();
  // Must come before the Google, Runway, template and caption services, which take preferences_ as
  // it is at that moment: added later, it would reach them as a null pointer.
  app->add(app->preferences_ = std::make_shared<PreferencesService>(app->files_, secrets));
  genai::Settings google;
  if (!app->platform_.googleBase.empty()) google.base = app->platform_.googleBase;
  app->add(app->genai_ = std::make_shared<GenAIService>(
               GenAIServiceDeps{.events = app->events_, .prefs = app->preferences_, .files = app->files_},
               GenAIServiceSettings{.api = google}));
  runway::Settings runway;
  if (!app->platform_.runwayBase.empty()) runway.base = app->platform_.runwayBase;
  app->add(app->runway_ = std::make_shared<RunwayService>(
               RunwayServiceDeps{.events = app->events_, .prefs = app->preferences_, .files = app->files_},
               RunwayServiceSettings{.api = runway}));
  app->add(std::make_shared<UpdaterService>(versionString()));
  // A folder the run was given wins over the one the user chose in the app, and cannot be
  // changed from the page.
  const std::string& fixedFolder = app->platform_.templateOutputDir;
  // With a fixed folder the template service gets neither dialogs nor preferences; without one it
  // gets both and begins with the default folder.
  bool fixed = !fixedFolder.empty();
  // TRY leaves build here when the fonts are missing, which destroys the App; no service has been
  // started by then.
  app->add(app->templates_ = std::make_shared<TemplateService>(TemplateServiceDeps{.ffmpeg = app->ffmpeg_,
                                                                 .allowList = app->allowList_,
                                                                 .fileAccess = app->files_,
                                                                 .events = app->events_,
                                                                 .opener = app->platform_.opener,
                                                                 .fonts = TRY(assets::programFonts()),
                                                                 .outputDir = fixed ? fixedFolder : defaultRendersFolder(),
                                                                 .dialogs = fixed ? nullptr : app->platform_.dialogs,
                                                                 .prefs = fixed ? nullptr : app->preferences_}));
  app->add(std::make_shared<CaptionService>(
      CaptionServiceDeps{
          .events = app->events_, .ffmpeg = app->ffmpeg_, .prefs = app->preferences_, .files = app->files_},
      CaptionServiceSettings{.api = google}));
  app->add(std::make_shared<StartupProbeService>());
  app->add(std::make_shared<LaunchService>(
      app->platform_.openedFiles,
      LaunchServiceDeps{.remember = [app = app.get()](const std::string& path) { return app->files_.RememberFile(path); },
                        .allowFile = [app = app.get()](const std::string& path) { app->allowList_.AllowFile(path); }}));
  app->add(std::make_shared<PackageSmokeService>(
      app->ffmpeg_, PackageSmokeSettings{.marker = app->platform_.smokeMarker}, app->platform_.control));
  return app;
}

App::App(HostPlatform platform, fileaccess::Manager files)
    : platform_(std::move(platform)), files_(std::move(files)) {}

MediaRoute& App::mediaRoute() { return *video_; }

void App::add(std::shared_ptr<Service> service) {
  // Binding happens on adding, before any start, so the method table is filled once build returns.
  service->bindMethods(methods_);
  services_.push_back(std::move(service));
}

Result<void> App::startServices() {
  // started_ moves on only after a startup succeeds: if the third service fails it stays at 2, so
  // stopServices shuts down the second and the first but not the failed one.
  for (; started_ < services_.size(); ++started_) {
    auto& service = services_[started_];
    if (auto started = service->startup(); !started) {
      return failf("error starting service '{}': {}", service->name(), started.error().message);
    }
  }
  // A folder on a stalled mount must not hold the start.
  std::thread([folders = knownOutputFolders(), startedAt = startedAt_] {
    // Works on its own copies of the folder list and the start time and never touches the App,
    // because the detached thread may outlive it.
    for (const auto& path : provenance::removeStaleStaging(folders, startedAt)) {
      log::linef("[App] Removed an interrupted export's staging folder {}", quote(path));
    }
  }).detach();
  return {};
}

std::vector<std::string> App::knownOutputFolders() {
  std::vector<std::string> folders{templates_->outputDir()};
  auto add = [&](std::string folder) {
    if (!folder.empty() && std::ranges::find(folders, folder) == folders.end()) folders.push_back(std::move(folder));
  };
  // Preferences that cannot be read leave just the template folder in the list.
  if (auto prefs = preferences_->GetPreferences()) {
    add(prefs->lastExportDir);
    for (const auto& file : prefs->recentFiles.value_or(std::vector<std::string>{})) {
      if (!file.empty()) add(std::filesystem::path(file).parent_path().string());
    }
  }
  return folders;
}

void App::stopServices() {
  while (started_ > 0) services_[--started_]->shutdown();
}

void App::shutdown(WorkerGroup& calls, int status, std::chrono::milliseconds grace) {
  log::line("[App] Shutting down");
  // Closed first, so that no new call begins while the hooks take the services down.
  calls.close();
  shutdown::begin();
  // A hook or a server that hangs must not hold the exit either.
  std::thread([status, bound = grace + kExitBound] {
    // The bound also covers what follows this method: with a grace of 2000 ms, a process still
    // alive 7000 ms from here is ended. Status and bound are copied because the App may be gone by
    // then.
    std::this_thread::sleep_for(bound);
    log::line("[App] shutdown did not finish in time; ending now");
    shutdown::endNow(status);
  }).detach();
  events_.attachSink(nullptr);
  stopServices();
  // The grace begins after the hooks have returned; the time they took counts only against the
  // bound.
  if (!calls.waitIdle(grace)) {
    log::linef("[App] {} call(s) still running after the shutdown grace; ending now", calls.running());
    shutdown::endNow(status);
  }
}

std::pair<int, int> App::windowSize() {
  auto size = preferences_->windowSize();
  return {size.width, size.height};
}

void App::rememberWindowSize(int width, int height) { preferences_->rememberWindowSize({width, height}); }

void App::onRuntimeReady() {
  log::line("[App] Window runtime ready; releasing held events");
  // The gate opens before the status is emitted; the other way round, that status would be dropped
  // as well.
  events_.openGate();
  // Everything it sent while the gate was closed was dropped.
  ffmpeg_->EmitStatus();
}

void App::onFilesDropped(const Json& eventData) {
  handleFilesDropped(
      eventData, [this](const std::string& path) { return files_.RememberFile(path); },
      [this](const std::string& path) { allowList_.AllowFile(path); }, events_);
}

}  // namespace kx
