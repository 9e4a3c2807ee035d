#pragma once
// Everything the page may call and hear, as one list of the services the wiring adds,
// and the TypeScript the page's build checks its calls against
// (frontend/src/bridge/methods.ts, written by tools/bridgegen).

#include <string>
#include <vector>

#include "core/page_methods.h"
#include "services/captions/service.h"
#include "services/ffmpeg/service.h"
#include "services/genai/service.h"
#include "services/launch/service.h"
#include "services/package_smoke/service.h"
#include "services/preferences.h"
#include "services/runway/service.h"
#include "services/startup_probe.h"
#include "services/templates/service.h"
#include "services/updater.h"
#include "services/video/service.h"

namespace kx {

// The services App::build adds (a test holds the two to the same methods).
template <typename... S>
struct ServiceList {};
using PageServices = ServiceList<FFmpegService, VideoService, PreferencesService, GenAIService, RunwayService,
                                  UpdaterService, TemplateService, CaptionService, StartupProbeService, LaunchService,
                                  PackageSmokeService>;

struct ServiceSignatures {
  std::string service;
  std::vector<MethodSignature> methods;
};

// Every service's methods, their records declared into `types` on the way.
std::vector<ServiceSignatures> describePageApi(TsTypes& types);

// The whole of methods.ts; `problems` gets what made it impossible to write truthfully
// (two records of one name).
std::string pageApiTypeScript(std::vector<std::string>& problems);

}  // namespace kx
