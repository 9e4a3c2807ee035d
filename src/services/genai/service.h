#pragma once
// GenAIService: the page's way to Google's generative models. Images (Imagen and the
// Gemini image models) and Veo videos here, Omni videos in omni.h (owned by this service,
// which binds their methods); every call is built on GoogleApi (api.h), the only network
// path of the Google calls, which holds what they share: the key (sent only in a header,
// and only where core/address.h allows), the lease, the jobs the page cancels by name, capped answers, the
// error mapping with its "genai:error" event, "genai:progress" and the streamed download.
//
// What each family needs without the network lives apart:
// image_requests.h and veo_requests.h. A returned image is decoded and checked by its
// bytes before any is stored (core/media_signature.h); answers are read strictly
// (core/json_read.h); operation names must be plain paths before they are polled or
// logged. Stored images and videos go through provenance/generated_output.h with their
// records; the Omni conversations through conversation_store.h. The captions' Google
// engine reuses GoogleApi and files_upload.h with an instance of its own.
//
// The tests run Google's API as a fake in process (tools/fakeapi: one file per family);
// the browser tests start it as kadrilux-fakeapi and aim the devhost at it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/media_signature.h"
#include "core/page_methods.h"
#include "core/service.h"
#include "services/fileaccess/manager.h"
#include "services/genai/api.h"
#include "services/genai/image_requests.h"
#include "services/genai/omni.h"
#include "services/genai/veo_requests.h"

namespace kx {

class PreferencesService;

struct GenAIServiceDeps {
  FrontendEvents& events;
  std::shared_ptr<PreferencesService> prefs;
  fileaccess::Manager& files;
};

struct GenAIServiceSettings {
  genai::Settings api;
  // The generated-output store; empty: the data directory's "generated" folder.
  std::string outputRoot;
};

class GenAIService final : public Service {
 public:
  GenAIService(GenAIServiceDeps deps, GenAIServiceSettings settings);

  static constexpr std::string_view kPageName = "GenAIService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"CancelGeneration", &GenAIService::CancelGeneration},
                      PageMethod{"GenerateImage", &GenAIService::GenerateImage},
                      PageMethod{"EditImage", &GenAIService::EditImage},
                      PageMethod{"GenerateImageVariation", &GenAIService::GenerateImageVariation},
                      PageMethod{"GetAvailableImageModels", &GenAIService::GetAvailableImageModels},
                      PageMethod{"GenerateVideoFromText", &GenAIService::GenerateVideoFromText},
                      PageMethod{"GenerateVideoFromImage", &GenAIService::GenerateVideoFromImage},
                      PageMethod{"GetAvailableVideoModels", &GenAIService::GetAvailableVideoModels},
                      PageMethodOf{"GenerateOmniVideo", &GenAIService::omni_, &genai::OmniVideos::GenerateOmniVideo},
                      PageMethodOf{"EditOmniVideo", &GenAIService::omni_, &genai::OmniVideos::EditOmniVideo},
                      PageMethodOf{"ListOmniConversations", &GenAIService::omni_, &genai::OmniVideos::ListOmniConversations},
                      PageMethodOf{"DeleteOmniConversation", &GenAIService::omni_, &genai::OmniVideos::DeleteOmniConversation}};
  }
  void bindMethods(MethodTable& methods) override;
  // Moves the Omni videos earlier versions left in the temporary folder (omni.h).
  Result<void> startup() override;
  // Cancels the running generation.
  void shutdown() override;

  // Stops the generation the page named `job`; nothing when it already ended.
  Result<void> CancelGeneration(const std::string& job);

  Result<std::vector<GenAIResult>> GenerateImage(const std::string& prompt, const ImageGenOpts& opts);
  Result<std::vector<GenAIResult>> EditImage(std::string sourcePath, std::string prompt, const std::string& maskPath,
                                             const ImageEditOpts& opts);
  Result<std::vector<GenAIResult>> GenerateImageVariation(std::string sourcePath, const std::string& prompt,
                                                          const ImageGenOpts& opts);
  Result<std::vector<ImageModel>> GetAvailableImageModels();

  Result<std::string> GenerateVideoFromText(const std::string& prompt, const VideoGenOpts& opts);
  Result<std::string> GenerateVideoFromImage(const std::string& imagePath, const std::string& prompt,
                                             const VideoGenOpts& opts);
  Result<std::vector<VideoModel>> GetAvailableVideoModels();

  genai::GoogleApi& api() { return api_; }
  genai::OmniVideos& omni() { return omni_; }

 private:
  struct GeminiCall {
    std::string sourcePath;  // empty: no source image
    std::string prompt;
    std::string model;
    std::string aspectRatio;
    std::string negativePrompt;
    std::string mode;  // "generation", "edit", "variation"
  };
  Result<std::vector<GenAIResult>> generateImagen(const std::string& prompt, const ImageGenOpts& opts);
  Result<std::vector<GenAIResult>> generateGemini(const GeminiCall& call, const std::string& job);
  // Reads the source image of a call and encodes it: "failed to read source image: ...".
  Result<genai::InlineImage> readSourceImage(const std::string& path);
  Result<std::string> submitVeo(const std::string& key, const std::string& modelId, const Json& body,
                                const Deadline& deadline);
  Result<std::string> pollVeo(const std::string& key, const std::string& operation, const Deadline& deadline);
  Result<std::string> takeVeoVideo(const std::string& key, const genai::VeoStatus& status,
                                   const Deadline& deadline);
  // A stored image's name from its place in the answer, the number stored before it and
  // what its bytes are.
  using ImageName = std::function<std::string(size_t position, size_t stored, const ImageKind& kind)>;
  // The answer's base64 images, decoded and checked by their bytes, then stored. Errors:
  // kNotAnImage when none is usable and one decoded to something else, else
  // kNoUsableImage; the store's.
  Result<std::vector<GenAIResult>> storeImages(const std::vector<std::string>& encoded, const ImageName& nameOf);
  // Into the generated-output store, named `name`.
  Result<std::string> store(const std::string& name, std::string_view bytes);
  // The Unix time in milliseconds that stored names carry.
  static long long nowMillis();

  genai::GoogleApi api_;
  // Before omni_, which is given it.
  std::string outputRoot_;
  genai::OmniVideos omni_;
};

}  // namespace kx
