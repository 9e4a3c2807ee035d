#pragma once
// RunwayService: the page's way to Runway's image and video models: the catalogues, the
// account's credits, the key check, image generation, video generation and refinement,
// and the cancel of the running generation. Every call is built on RunwayApi (api.h), the
// only network path of the Runway calls; upload and result addresses go through a second
// client that never carries the API's headers.
//
// CancelGeneration(job) stops the generation the page named job (core/cancel.h: JobCancels),
// then asks Runway to cancel its task (under a short limit of its own); with no task
// running it sends no request. A local file goes
// inline or by upload as its size decides (media.h), so a large video is never read into
// memory. A result address must be https or on the base's own origin (core/address.h); a
// returned image is named by what its bytes are, and results are stored through
// provenance/generated_output.h; error texts pass through keys::redact.
// The pure parts (catalogue.h, requests.h, errors.h) need no network; poll.h is the one
// loop for both task kinds. The fake's Runway family (tools/fakeapi/runway.h) checks the
// key, the version header and the content type of the API's requests.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/page_methods.h"
#include "core/service.h"
#include "services/fileaccess/manager.h"
#include "services/runway/api.h"
#include "services/runway/catalogue.h"
#include "services/runway/poll.h"
#include "services/runway/requests.h"

namespace kx {

class PreferencesService;

struct RunwayServiceDeps {
  FrontendEvents& events;
  std::shared_ptr<PreferencesService> prefs;
  fileaccess::Manager& files;
};

struct RunwayServiceSettings {
  runway::Settings api;
  // The generated-output store; empty: the data directory's "generated" folder.
  std::string outputRoot;
};

class RunwayService final : public Service {
 public:
  RunwayService(RunwayServiceDeps deps, RunwayServiceSettings settings);

  static constexpr std::string_view kPageName = "RunwayService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"GetAvailableModels", &RunwayService::GetAvailableModels},
                      PageMethod{"GetAvailableImageModels", &RunwayService::GetAvailableImageModels},
                      PageMethod{"ValidateAPIKey", &RunwayService::ValidateAPIKey},
                      PageMethod{"GetCreditBalance", &RunwayService::GetCreditBalance},
                      PageMethod{"CancelGeneration", &RunwayService::CancelGeneration},
                      PageMethod{"GenerateImage", &RunwayService::GenerateImage},
                      PageMethod{"GenerateVideo", &RunwayService::GenerateVideo},
                      PageMethod{"GenerateVideoRefinement", &RunwayService::GenerateVideoRefinement}};
  }
  void bindMethods(MethodTable& methods) override;
  // Cancels the running generation.
  void shutdown() override;

  Result<std::vector<RunwayModel>> GetAvailableModels();
  Result<std::vector<RunwayImageModel>> GetAvailableImageModels();
  Result<bool> ValidateAPIKey(const std::string& key);
  Result<long long> GetCreditBalance();
  // Stops the generation the page named `job`; nothing when it already ended.
  Result<void> CancelGeneration(const std::string& job);

  Result<std::string> GenerateImage(const RunwayImageOpts& opts);
  Result<std::string> GenerateVideo(const RunwayGenerateOpts& opts);
  Result<std::string> GenerateVideoRefinement(const RunwayVideoRefineOpts& opts);

 private:
  // What differs between the three submissions.
  struct Submission {
    std::string endpoint;
    std::string body;
    runway::TaskKind kind;
    std::string cancelled;  // the deadline ended while it was sent
    std::string noTask;     // the answer named no task
    // Logs the accepted task and sends its first progress.
    std::function<void(const std::string& taskId)> accepted;
  };
  // Submits a task under the call's generation, then polls it to its stored result.
  Result<std::string> submitAndPoll(runway::RunwayApi::Generation& generation, const std::string& key,
                                    const Submission& submission);
  Result<std::string> takeImage(const std::string& address, const Deadline& deadline);
  Result<std::string> takeVideo(const std::string& address, const Deadline& deadline);
  std::string outputRoot() const;
  // The Unix time in milliseconds that stored names carry.
  static long long nowMillis();

  runway::RunwayApi api_;
  std::string outputRoot_;
};

}  // namespace kx
