// GenerateImage (Imagen or Gemini), EditImage and GenerateImageVariation.

#include "core/log.h"
#include "core/sha256.h"
#include "core/json_read.h"
#include "services/genai/service.h"

namespace kx {

Result<std::vector<ImageModel>> GenAIService::GetAvailableImageModels() { return genai::imageCatalogue(); }

Result<std::vector<GenAIResult>> GenAIService::GenerateImage(std::string prompt, ImageGenOpts opts) {
  if (prompt.empty()) return fail("prompt is required");
  if (genai::takesGeminiPath(opts.model)) {
    return generateGemini(GeminiCall{.prompt = prompt,
                                     .model = opts.model.empty() ? genai::kGeminiFlashImage : opts.model,
                                     .aspectRatio = opts.aspectRatio,
                                     .negativePrompt = opts.negativePrompt,
                                     .mode = "generation"});
  }
  return generateImagen(prompt, opts);
}

Result<std::vector<GenAIResult>> GenAIService::EditImage(std::string sourcePath, std::string prompt,
                                                         std::string maskPath, ImageEditOpts opts) {
  if (!maskPath.empty()) log::line("[GenAI] Note: maskPath ignored — Gemini Flash Image edits via prompt only");
  return generateGemini(GeminiCall{.sourcePath = sourcePath,
                                   .prompt = prompt,
                                   .model = genai::kGeminiFlashImage,
                                   .aspectRatio = opts.aspectRatio,
                                   .negativePrompt = opts.negativePrompt,
                                   .mode = "edit"});
}

Result<std::vector<GenAIResult>> GenAIService::GenerateImageVariation(std::string sourcePath, std::string prompt,
                                                                      ImageGenOpts opts) {
  return generateGemini(GeminiCall{.sourcePath = sourcePath,
                                   .prompt = prompt.empty() ? genai::kVariationPrompt : prompt,
                                   .model = genai::kGeminiFlashImage,
                                   .aspectRatio = opts.aspectRatio,
                                   .negativePrompt = opts.negativePrompt,
                                   .mode = "variation"});
}

Result<std::vector<GenAIResult>> GenAIService::generateImagen(const std::string& prompt, const ImageGenOpts& opts) {
  std::string key = TRY(api_.key());
  api_.progress("Generating image...", 10);
  std::string model = genai::imagenModelId(opts.model);
  Json body = genai::imagenBody(prompt, opts);
  api_.progress(fmt::format("Sending request to {}...", model), 20);

  auto hold = api_.hold(api_.settings().imageDeadline);
  auto answer = TRY(api_.postJson("models/" + model + ":predict", body, key, hold.deadline(),
                                  genai::CallWords{.cancelled = "image generation cancelled"}));
  api_.progress("Processing response...", 70);
  if (answer.status != 200) return std::unexpected(api_.handleAPIError(answer.status, answer.body));

  auto read = [&]() -> Result<Json> {
    Json parsed = TRY(parseAnswer(answer.body));
    const Json* predictions = TRY(listOf(parsed, "predictions"));
    Json checked = Json::array();
    for (const Json& p : *predictions) {
      if (!p.is_object()) return fail("member \"predictions\" holds a value that is not an object");
      // Each member read on its own line: leaving in the middle of a braced list would
      // skip the destruction of what it had built.
      std::string data = TRY(textOf(p, "bytesBase64Encoded"));
      std::string mimeType = TRY(textOf(p, "mimeType"));
      checked.push_back({{"data", std::move(data)}, {"mimeType", std::move(mimeType)}});
    }
    return checked;
  };
  Json predictions = TRY_WITH(read(), "failed to parse response");
  answer.body.clear();
  if (predictions.empty()) return fail("no images generated — the prompt may have been blocked by content policy");

  std::vector<GenAIResult> results;
  long long now = nowMillis();
  for (size_t i = 0; i < predictions.size(); ++i) {
    auto bytes = base64Decode(predictions[i]["data"].get<std::string>());
    if (!bytes) {
      log::linef("[GenAI] Failed to decode image {}: {}", i, bytes.error().message);
      continue;
    }
    std::string mime = predictions[i]["mimeType"];
    std::string name = fmt::format("imagen_{}_{}.{}", now, i, genai::imagenExtension(mime));
    std::string path = TRY_WITH(store(name, *bytes), fmt::format("failed to save image {}", i));
    results.push_back(GenAIResult{path, mime});
  }
  api_.progress("Done", 100, true);
  log::linef("[GenAI] Generated {} images via Imagen 3", results.size());
  return results;
}

Result<std::vector<GenAIResult>> GenAIService::generateGemini(const GeminiCall& call) {
  fileaccess::Release release = [] {};
  if (!call.sourcePath.empty()) release = TRY(api_.acquire({call.sourcePath}));
  fileaccess::Lease lease(std::move(release));
  std::string key = TRY(api_.key());
  std::string text = genai::withNegativePrompt(call.prompt, call.negativePrompt);

  std::optional<genai::InlineImage> source;
  if (!call.sourcePath.empty()) {
    api_.progress("Preparing image...", 10);
    source = TRY(readSourceImage(call.sourcePath));
  }
  std::string model = genai::geminiModelId(call.model);
  Json body = genai::geminiBody(text, call.aspectRatio, source ? &*source : nullptr);
  source.reset();
  api_.progress(fmt::format("Calling {} ({})...", model, call.mode), 30);

  auto hold = api_.hold(api_.settings().imageDeadline);
  auto answer = TRY(api_.postJson("models/" + model + ":generateContent", body, key, hold.deadline(),
                                  genai::CallWords{.cancelled = fmt::format("image {} cancelled", call.mode)}));
  body = Json();
  api_.progress("Processing response...", 70);
  if (answer.status != 200) return std::unexpected(api_.handleAPIError(answer.status, answer.body));

  struct Part {
    std::string data;
    std::string mimeType;
  };
  std::string blockReason;
  auto read = [&]() -> Result<std::vector<Part>> {
    Json parsed = TRY(parseAnswer(answer.body));
    blockReason = TRY(textOf(*TRY(objectOf(parsed, "promptFeedback")), "blockReason"));
    std::vector<Part> parts;
    for (const Json& candidate : *TRY(listOf(parsed, "candidates"))) {
      if (!candidate.is_object()) return fail("member \"candidates\" holds a value that is not an object");
      TRY_VOID(textOf(candidate, "finishReason"));
      for (const Json& part : *TRY(listOf(*TRY(objectOf(candidate, "content")), "parts"))) {
        if (!part.is_object()) return fail("member \"parts\" holds a value that is not an object");
        TRY_VOID(textOf(part, "text"));
        const Json& data = *TRY(objectOf(part, "inlineData"));
        std::string bytes = TRY(textOf(data, "data"));
        std::string mimeType = TRY(textOf(data, "mimeType"));
        parts.push_back(Part{std::move(bytes), std::move(mimeType)});
      }
    }
    return parts;
  };
  auto parts = TRY_WITH(read(), "failed to parse response");
  answer.body.clear();
  if (!blockReason.empty()) return failf("prompt blocked: {}", blockReason);

  std::vector<GenAIResult> results;
  long long now = nowMillis();
  for (const Part& part : parts) {
    if (part.data.empty()) continue;
    auto bytes = base64Decode(part.data);
    if (!bytes) {
      log::linef("[GenAI] Failed to decode candidate image: {}", bytes.error().message);
      continue;
    }
    std::string name =
        fmt::format("gemini_{}_{}_{}.{}", call.mode, now, results.size(), genai::geminiExtension(part.mimeType));
    std::string path = TRY_WITH(store(name, *bytes), "failed to save image");
    results.push_back(GenAIResult{path, part.mimeType});
  }
  if (results.empty()) return fail("no image returned — the prompt may have been blocked or the model declined");
  api_.progress("Done", 100, true);
  log::linef("[GenAI] Gemini Flash Image returned {} images ({})", results.size(), call.mode);
  return results;
}

}  // namespace kx
