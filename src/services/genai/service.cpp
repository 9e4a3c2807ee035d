#include "services/genai/service.h"

#include <chrono>

#include "core/data_dir.h"
#include "core/files.h"
#include "core/sha256.h"
#include "services/provenance/generated_output.h"

namespace kx {

namespace {
// A source image travels inline in the request; the API takes far less than this.
constexpr size_t kMaxSourceImage = size_t{64} << 20;
}  // namespace

GenAIService::GenAIService(GenAIServiceDeps deps, GenAIServiceSettings settings)
    : api_(std::move(settings.api), std::move(deps.prefs), deps.files, deps.events),
      omni_(api_, DataDir() + "/omni-conversations.json"),
      outputRoot_(std::move(settings.outputRoot)) {}

void GenAIService::bindMethods(MethodTable& methods) {
  methods.bind(name(), "CancelGeneration", this, &GenAIService::CancelGeneration);
  methods.bind(name(), "GenerateImage", this, &GenAIService::GenerateImage);
  methods.bind(name(), "EditImage", this, &GenAIService::EditImage);
  methods.bind(name(), "GenerateImageVariation", this, &GenAIService::GenerateImageVariation);
  methods.bind(name(), "GetAvailableImageModels", this, &GenAIService::GetAvailableImageModels);
  methods.bind(name(), "GenerateVideoFromText", this, &GenAIService::GenerateVideoFromText);
  methods.bind(name(), "GenerateVideoFromImage", this, &GenAIService::GenerateVideoFromImage);
  methods.bind(name(), "GetAvailableVideoModels", this, &GenAIService::GetAvailableVideoModels);
  methods.bind(name(), "GenerateOmniVideo", &omni_, &genai::OmniVideos::GenerateOmniVideo);
  methods.bind(name(), "EditOmniVideo", &omni_, &genai::OmniVideos::EditOmniVideo);
  methods.bind(name(), "ListOmniConversations", &omni_, &genai::OmniVideos::ListOmniConversations);
  methods.bind(name(), "DeleteOmniConversation", &omni_, &genai::OmniVideos::DeleteOmniConversation);
}

void GenAIService::shutdown() { api_.cancelAll(); }

Result<void> GenAIService::CancelGeneration(const std::string& job) {
  api_.cancel(job);
  return {};
}

Result<genai::InlineImage> GenAIService::readSourceImage(const std::string& path) {
  std::string bytes = TRY_WITH(readFile(path, kMaxSourceImage), "failed to read source image");
  return genai::InlineImage{genai::sourceImageMimeType(path), base64Encode(bytes)};
}

long long GenAIService::nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string GenAIService::outputRoot() const {
  return outputRoot_.empty() ? provenance::generatedOutputRoot() : outputRoot_;
}

Result<std::string> GenAIService::store(const std::string& name, std::string_view bytes) {
  return provenance::writeGeneratedOutputAt(outputRoot(), provenance::kGenAiPrefix, name, bytes);
}

}  // namespace kx
