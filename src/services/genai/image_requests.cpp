/*
 * Pure functions turn the page's options into a model id and a JSON body, touching neither network
 * nor disk. takesGeminiPath picks the route first; the matching id function then settles the
 * model, and the matching body function builds the request.
 */
#include "services/genai/image_requests.h"

#include <algorithm>

#include "core/media_kinds.h"

namespace kx::genai {

std::vector<ImageModel> imageCatalogue() {
  const std::vector<std::string> ratios{"1:1", "16:9", "9:16", "4:3", "3:4"};
  // Fields are positional: after the description come maxResults, the ratios, supportsEdit and
  // supportsImage. The Flash model alone has both flags set.
  return {
      {kGeminiFlashImage, "Gemini 3.1 Flash Image", "Fast image generation and editing through Gemini generateContent.",
       1, ratios, true, true},
      {kGeminiProImage, "Gemini 3 Pro Image", "Higher-quality image generation through Gemini generateContent.", 1,
       ratios, false, false},
      {kImagenStandard, "Imagen 4 Standard", "High-quality text-to-image generation. Balanced speed and quality.", 4,
       ratios, false, false},
      {"imagen-4.0-ultra-generate-001", "Imagen 4 Ultra", "Highest-quality output. Slower and more expensive.", 1,
       ratios, false, false},
      {"imagen-4.0-fast-generate-001", "Imagen 4 Fast", "Fastest text-to-image. Lower quality, lower cost.", 4, ratios,
       false, false},
  };
}

bool takesGeminiPath(const std::string& model) {
  // An unknown id is not caught here: it returns false, takes the Imagen route and becomes the
  // standard model there.
  return model.empty() || model == kGeminiFlashImage || model == kGeminiProImage;
}

std::string imagenModelId(const std::string& model) {
  if (model == kImagenStandard || model == "imagen-4.0-fast-generate-001" || model == "imagen-4.0-ultra-generate-001") {
    return model;
  }
  return kImagenStandard;
}

std::string geminiModelId(const std::string& model) {
  return model == kGeminiProImage || model == kGeminiFlashImage ? model : kGeminiFlashImage;
}

// The default of 0 becomes 1, and 9 becomes 4.
int clampResults(int requested) { return std::clamp(requested, 1, 4); }

// Empty options get defaults, "1:1" and "image/png"; a format of "jpeg" gives "image/jpeg". The
// negative prompt has its own parameter here, unlike in geminiBody.
Json imagenBody(const std::string& prompt, const ImageGenOpts& opts) {
  Json parameters = {
      {"sampleCount", clampResults(opts.numResults)},
      {"aspectRatio", opts.aspectRatio.empty() ? "1:1" : opts.aspectRatio},
      {"outputOptions", {{"mimeType", "image/" + (opts.outputFormat.empty() ? std::string("png") : opts.outputFormat)}}},
      {"personGeneration", "allow_adult"},
  };
  if (!opts.negativePrompt.empty()) parameters["negativePrompt"] = opts.negativePrompt;
  return {{"instances", Json::array({{{"prompt", prompt}}})}, {"parameters", parameters}};
}

std::string withNegativePrompt(const std::string& prompt, const std::string& negative) {
  return negative.empty() ? prompt : prompt + "\n\nAvoid: " + negative;
}

// A null source gives a text-only request. The image is copied into the JSON, so the caller may
// drop its own copy afterwards. An empty aspect ratio leaves imageConfig out altogether.
Json geminiBody(const std::string& text, const std::string& aspectRatio, const InlineImage* source) {
  Json parts = Json::array();
  if (source) parts.push_back({{"inlineData", {{"mimeType", source->mimeType}, {"data", source->base64}}}});
  parts.push_back({{"text", text}});
  Json config = {{"responseModalities", Json::array({"IMAGE"})}};
  if (!aspectRatio.empty()) config["imageConfig"] = {{"aspectRatio", aspectRatio}};
  return {{"contents", Json::array({{{"role", "user"}, {"parts", parts}}})}, {"generationConfig", config}};
}

std::string sourceImageMimeType(const std::string& path) {
  return std::string(media::mimeTypeAs(media::Kind::Image, path));
}

}  // namespace kx::genai
