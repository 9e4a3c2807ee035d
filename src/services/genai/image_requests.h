#pragma once
// The image calls' records, catalogue and request bodies, and the rules that pick a model
// and a source image's MIME type: everything about an image call that needs no network.

#include <string>
#include <vector>

#include "core/json.h"

namespace kx {

// The options of GenerateImage; EditImage and GenerateImageVariation take the same record.
struct ImageGenOpts {
  std::string model;
  std::string aspectRatio;
  int numResults = 0;
  std::string negativePrompt;
  std::string outputFormat;
  std::string job;  // the page's name for this call, which CancelGeneration takes
  KX_JSON_RECORD(ImageGenOpts, model, aspectRatio, numResults, negativePrompt, outputFormat, job)
};
using ImageEditOpts = ImageGenOpts;

// One stored image.
struct GenAIResult {
  std::string filePath;
  std::string mimeType;
  KX_JSON_RECORD(GenAIResult, filePath, mimeType)
};

struct ImageModel {
  std::string id;
  std::string name;
  std::string description;
  int maxResults = 1;
  std::vector<std::string> aspectRatios;
  bool supportsEdit = false;
  bool supportsImage = false;
  KX_JSON_RECORD(ImageModel, id, name, description, maxResults, aspectRatios, supportsEdit, supportsImage)
};

namespace genai {

inline constexpr const char* kGeminiFlashImage = "gemini-3.1-flash-image";
inline constexpr const char* kGeminiProImage = "gemini-3-pro-image";
inline constexpr const char* kImagenStandard = "imagen-4.0-generate-001";
inline constexpr const char* kVariationPrompt =
    "Generate a creative variation of this image, keeping the overall subject and style but changing details, "
    "composition, or perspective.";

std::vector<ImageModel> imageCatalogue();

// An empty model or a Gemini image model takes the Gemini path.
bool takesGeminiPath(const std::string& model);
// Any id but the three Imagen ones becomes the standard Imagen model.
std::string imagenModelId(const std::string& model);
// Any id but the two Gemini image ones becomes the Flash model.
std::string geminiModelId(const std::string& model);

// The number of results asked of Imagen: 1 to 4.
int clampResults(int requested);
Json imagenBody(const std::string& prompt, const ImageGenOpts& opts);

// The prompt followed by "\n\nAvoid: " and the negative prompt, when there is one.
std::string withNegativePrompt(const std::string& prompt, const std::string& negative);
struct InlineImage {
  std::string mimeType;
  std::string base64;
};
Json geminiBody(const std::string& text, const std::string& aspectRatio, const InlineImage* source);

// A source image's type by its extension, any case (core/media_kinds); PNG when unknown.
std::string sourceImageMimeType(const std::string& path);

}  // namespace genai
}  // namespace kx
