// GenerateImage (Imagen or Gemini), EditImage and GenerateImageVariation.

#include "core/log.h"
#include "core/media_signature.h"
#include "core/sha256.h"
#include "core/json_read.h"
#include "services/genai/service.h"

namespace kx {

Result<std::vector<ImageModel>> GenAIService::GetAvailableImageModels() { return genai::imageCatalogue(); }

// The Gemini route passes on neither numResults nor outputFormat; only imagenBody uses them. An
// empty model is replaced by the Flash id before the call.
Result<std::vector<GenAIResult>> GenAIService::GenerateImage(const std::string& prompt, const ImageGenOpts& opts) {
  if (prompt.empty()) return fail("prompt is required");
  if (genai::takesGeminiPath(opts.model)) {
    return generateGemini(GeminiCall{.prompt = prompt,
                                     .model = opts.model.empty() ? genai::kGeminiFlashImage : opts.model,
                                     .aspectRatio = opts.aspectRatio,
                                     .negativePrompt = opts.negativePrompt,
                                     .mode = "generation"},
                          opts.job);
  }
  return generateImagen(prompt, opts);
}

// The model in opts is not consulted: edits go to the Flash model whatever it says. A mask does
// not fail the call, it only leaves a log line.
Result<std::vector<GenAIResult>> GenAIService::EditImage(std::string sourcePath, std::string prompt,
                                                         const std::string& maskPath, const ImageEditOpts& opts) {
  if (!maskPath.empty()) log::line("[GenAI] Note: maskPath ignored — Gemini Flash Image edits via prompt only");
  return generateGemini(GeminiCall{.sourcePath = std::move(sourcePath),
                                   .prompt = std::move(prompt),
                                   .model = genai::kGeminiFlashImage,
                                   .aspectRatio = opts.aspectRatio,
                                   .negativePrompt = opts.negativePrompt,
                                   .mode = "edit"},
                        opts.job);
}

Result<std::vector<GenAIResult>> GenAIService::GenerateImageVariation(std::string sourcePath, const std::string& prompt,
                                                                      const ImageGenOpts& opts) {
  // Like EditImage, this fixes the model to Flash. The mode text ends up in the progress message,
  // the cancel message and the stored file's name, so it is more than a label.
  return generateGemini(GeminiCall{.sourcePath = std::move(sourcePath),
                                   .prompt = prompt.empty() ? genai::kVariationPrompt : prompt,
                                   .model = genai::kGeminiFlashImage,
                                   .aspectRatio = opts.aspectRatio,
                                   .negativePrompt = opts.negativePrompt,
                                   .mode = "variation"},
                        opts.job);
}

Result<std::vector<GenAIResult>> GenAIService::generateImagen(const std::string& prompt, const ImageGenOpts& opts) {
  // Held first, so the call's every event names its job and a busy id costs nothing.
  auto hold = TRY(api_.hold(opts.job, api_.settings().imageDeadline));
  // Fetched before the first progress call, so a failure to get the key returns without having
  // shown any progress.
  std::string key = TRY(api_.key());
  api_.progress("Generating image...", 10);
  std::string model = genai::imagenModelId(opts.model);
  Json body = genai::imagenBody(prompt, opts);
  api_.progress(fmt::format("Sending request to {}...", model), 20);

  auto answer = TRY(api_.postJson("models/" + model + ":predict", body, key, hold.deadline(),
                                  genai::CallWords{.cancelled = "image generation cancelled"}));
  api_.progress("Processing response...", 70);
  // TRY above covers only a call that got no usable answer; an HTTP error arrives as a normal
  // answer and has to be told by its status.
  if (answer.status != 200) return std::unexpected(api_.handleAPIError(answer.status, answer.body));

  // The lambda gives all its failures one prefix through TRY_WITH, and the parsed JSON is
  // destroyed when it returns, before any image is decoded.
  auto read = [&]() -> Result<std::vector<std::string>> {
    Json parsed = TRY(parseAnswer(answer.body));
    const Json* predictions = TRY(listOf(parsed, "predictions"));
    std::vector<std::string> images;
    for (const Json& p : *predictions) {
      if (!p.is_object()) return fail("member \"predictions\" holds a value that is not an object");
      // Read into a name first: a return out of the middle of a call's arguments would skip
      // the destruction of what they had built.
      std::string data = TRY(textOf(p, "bytesBase64Encoded"));
      // The value is dropped and only a failed read counts. The stored type comes from the image's
      // own bytes, in storeImages.
      TRY_VOID(textOf(p, "mimeType"));
      images.push_back(std::move(data));
    }
    return images;
  };
  auto encoded = TRY_WITH(read(), "failed to parse response");
  answer.body.clear();
  if (encoded.empty()) return fail("no images generated — the prompt may have been blocked by content policy");

  // Read once, so all images of one call share the time and only the number after it tells their
  // names apart.
  long long now = nowMillis();
  // Named by their place in the answer.
  auto results = TRY(storeImages(encoded, [&](size_t position, size_t, const ImageKind& kind) {
    // With images 0 and 2 usable and 1 broken, the names end in 0 and 2, so a number leads back to
    // the entry in the answer.
    return fmt::format("imagen_{}_{}.{}", now, position, kind.extension);
  }));
  api_.progress("Done", 100, true);
  log::linef("[GenAI] Generated {} images via Imagen 3", results.size());
  return results;
}

// Generation, edit and variation all run through here; they differ in the source image, the prompt
// and the mode text.
Result<std::vector<GenAIResult>> GenAIService::generateGemini(const GeminiCall& call, const std::string& job) {
  auto hold = TRY(api_.hold(job, api_.settings().imageDeadline));
  // Starts as a function that does nothing, so the lease has something to call when there is no
  // source file.
  fileaccess::Release release = [] {};
  if (!call.sourcePath.empty()) release = TRY(api_.acquire({call.sourcePath}));
  // Lives to the end of the function, so it covers the reading of the source below. Being declared
  // after hold, it is destroyed before it.
  fileaccess::Lease lease(std::move(release));
  std::string key = TRY(api_.key());
  // geminiBody has no field for a negative prompt, so it travels inside the text: "a cat" with
  // "dogs" becomes "a cat", a blank line and "Avoid: dogs".
  std::string text = genai::withNegativePrompt(call.prompt, call.negativePrompt);

  std::optional<genai::InlineImage> source;
  if (!call.sourcePath.empty()) {
    api_.progress("Preparing image...", 10);
    source = TRY(readSourceImage(call.sourcePath));
  }
  std::string model = genai::geminiModelId(call.model);
  Json body = genai::geminiBody(text, call.aspectRatio, source ? &*source : nullptr);
  // The body now has its own copy of the base64 text, so this one is freed before the long wait
  // for the answer. The body is freed in turn once the answer is in.
  source.reset();
  api_.progress(fmt::format("Calling {} ({})...", model, call.mode), 30);

  auto answer = TRY(api_.postJson("models/" + model + ":generateContent", body, key, hold.deadline(),
                                  genai::CallWords{.cancelled = fmt::format("image {} cancelled", call.mode)}));
  body = Json();
  api_.progress("Processing response...", 70);
  if (answer.status != 200) return std::unexpected(api_.handleAPIError(answer.status, answer.body));

  // Declared outside the lambda because it is a second result of the reading, next to the images.
  std::string blockReason;
  auto read = [&]() -> Result<std::vector<std::string>> {
    Json parsed = TRY(parseAnswer(answer.body));
    blockReason = TRY(textOf(*TRY(objectOf(parsed, "promptFeedback")), "blockReason"));
    std::vector<std::string> images;
    for (const Json& candidate : *TRY(listOf(parsed, "candidates"))) {
      if (!candidate.is_object()) return fail("member \"candidates\" holds a value that is not an object");
      TRY_VOID(textOf(candidate, "finishReason"));
      // Parts of all candidates go into one flat list, in the order of the answer; which candidate
      // an image came from is not kept.
      for (const Json& part : *TRY(listOf(*TRY(objectOf(candidate, "content")), "parts"))) {
        if (!part.is_object()) return fail("member \"parts\" holds a value that is not an object");
        TRY_VOID(textOf(part, "text"));
        // A part without inline data is the model's text.
        const Json* data = TRY(objectOf(part, "inlineData"));
        // objectOf gives an empty object when the member is missing, so this test also covers
        // parts that hold only text.
        if (data->empty()) continue;
        std::string bytes = TRY(textOf(*data, "data"));
        TRY_VOID(textOf(*data, "mimeType"));
        images.push_back(std::move(bytes));
      }
    }
    return images;
  };
  auto encoded = TRY_WITH(read(), "failed to parse response");
  answer.body.clear();
  // Tested before the empty list, as a blocked prompt usually brings no images and the given
  // reason says more than the general message. A reason fails the call even if images came with
  // it.
  if (!blockReason.empty()) return failf("prompt blocked: {}", blockReason);
  if (encoded.empty()) return fail("no image returned — the prompt may have been blocked or the model declined");

  long long now = nowMillis();
  // Numbered densely, whatever was passed over.
  auto results = TRY(storeImages(encoded, [&](size_t, size_t stored, const ImageKind& kind) {
    // Here the count of stored images is used: with 0 and 2 usable and 1 broken, the names end in
    // 0 and 1.
    return fmt::format("gemini_{}_{}_{}.{}", call.mode, now, stored, kind.extension);
  }));
  api_.progress("Done", 100, true);
  log::linef("[GenAI] Gemini Flash Image returned {} images ({})", results.size(), call.mode);
  return results;
}

Result<std::vector<GenAIResult>> GenAIService::storeImages(const std::vector<std::string>& encoded,
                                                           const ImageName& nameOf) {
  // Every image decoded and checked before the first is stored, so a call that fails leaves
  // nothing behind. A broken one is passed over, as long as another is usable.
  struct Checked {
    // Index in `encoded`, kept because passed-over images make the index in `images` differ from
    // it.
    size_t position;
    std::string bytes;
    ImageKind kind;
  };
  std::vector<Checked> images;
  // Set once any entry decodes to bytes that are not a known image, and never cleared. It only
  // chooses the error when nothing is usable.
  bool notAnImage = false;
  for (size_t i = 0; i < encoded.size(); ++i) {
    auto bytes = base64Decode(encoded[i]);
    // Bytes are looked at only if the decoding succeeded. Failed base64 and unrecognised bytes
    // both leave `kind` empty, so one test below catches both.
    auto kind = bytes ? imageKindOf(*bytes) : std::nullopt;
    if (!kind) {
      notAnImage = notAnImage || (bytes && !bytes->empty());
      log::linef("[GenAI] Passed over image {}: {}", i,
                 !bytes ? bytes.error().message : bytes->empty() ? "it is empty" : "its bytes are no PNG, JPEG or WebP");
      continue;
    }
    images.push_back(Checked{i, std::move(*bytes), *kind});
  }
  // Bad base64 and an empty entry alone give kNoUsableImage; add one entry that decodes to plain
  // text and the error is kNotAnImage.
  if (images.empty()) return fail(notAnImage ? kNotAnImage : kNoUsableImage);
  std::vector<GenAIResult> results;
  for (const auto& image : images) {
    // results.size() is the number stored before this image, so it runs 0, 1, 2 without gaps,
    // while position may jump. Each caller's naming function uses one of the two.
    std::string name = nameOf(image.position, results.size(), image.kind);
    std::string path = TRY_WITH(store(name, image.bytes), "failed to save image");
    // The MIME type is the one detected from the bytes, so it agrees with the extension in the
    // name even if the answer declared another.
    results.push_back(GenAIResult{path, image.kind.mimeType});
  }
  return results;
}

}  // namespace kx
