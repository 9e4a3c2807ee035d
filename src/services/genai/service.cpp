/*
 * Builds the service and covers its start, stop and the small helpers the image and video calls
 * share. What is stored goes under outputRoot_, which the Omni part is given as well, so both
 * write into one store.
 */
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

// Members are built in the order the class declares them: omni_ takes api_ and outputRoot_, so
// both must stay declared before it.
GenAIService::GenAIService(GenAIServiceDeps deps, GenAIServiceSettings settings)
    : api_(std::move(settings.api), std::move(deps.prefs), deps.files, deps.events),
      outputRoot_(settings.outputRoot.empty() ? provenance::generatedOutputRoot() : std::move(settings.outputRoot)),
      omni_(api_, DataDir() + "/omni-conversations.json", outputRoot_) {}

void GenAIService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }

Result<void> GenAIService::startup() {
  // A failed move is logged there and not returned, so it does not keep the service from starting.
  omni_.moveTemporaryVideos();
  return {};
}

void GenAIService::shutdown() { api_.cancelAll(); }

Result<void> GenAIService::CancelGeneration(const std::string& job) {
  api_.cancel(job);
  return {};
}

Result<genai::InlineImage> GenAIService::readSourceImage(const std::string& path) {
  // A file over 64 MiB is not accepted. The type is asked of the path, not of the bytes read.
  std::string bytes = TRY_WITH(readFile(path, kMaxSourceImage), "failed to read source image");
  return genai::InlineImage{genai::sourceImageMimeType(path), base64Encode(bytes)};
}

long long GenAIService::nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Result<std::string> GenAIService::store(const std::string& name, std::string_view bytes) {
  return provenance::writeGeneratedOutputAt(outputRoot_, provenance::kGenAiPrefix, name, bytes);
}

}  // namespace kx
