/*
 * Supplies the fixed video and image model lists with their credit prices and permitted sizes. The
 * ratio tables are built once on first use, and videoModels and imageModels copy them into a fresh
 * list on each call, so a caller may change its list freely.
 */
#include "services/runway/catalogue.h"

namespace kx::runway {

namespace {

const std::vector<std::string>& videoRatios() {
  static const std::vector<std::string> ratios{"1280:720", "720:1280", "1104:832", "960:960", "832:1104", "1584:672"};
  return ratios;
}

const std::vector<std::string>& imageRatios() {
  static const std::vector<std::string> ratios{"1024:1024", "1080:1080", "1168:880", "1360:768",
                                               "1440:1080", "1080:1440", "1808:768", "1920:1080",
                                               "1080:1920", "2112:912",  "1280:720", "720:1280",
                                               "720:720",   "960:720",   "720:960",  "1680:720"};
  return ratios;
}

}  // namespace

// The first entry is the fallback for unlisted sizes, so reordering these would change what a size
// such as 960:960 becomes.
const std::vector<std::string>& textOnlyRatios() {
  static const std::vector<std::string> ratios{"1280:720", "720:1280"};
  return ratios;
}

std::vector<RunwayModel> videoModels() {
  // One flag keeps three fields consistent: true for gen4_turbo gives requiresImage true,
  // supportsTextOnly false and null ratiosTextOnly; false for veo3 gives the reverse, with the
  // text-only list.
  auto model = [](const char* id, const char* name, int credits, bool imageOnly) {
    return RunwayModel{.id = id,
                       .name = name,
                       .creditsPerSec = credits,
                       .requiresImage = imageOnly,
                       .supportsTextOnly = !imageOnly,
                       .ratios = videoRatios(),
                       .ratiosTextOnly = imageOnly ? std::nullopt : std::optional(textOnlyRatios()),
                       .maxDuration = 10};
  };
  return {model("gen4.5", "Gen-4.5", 12, false),          model("gen4_turbo", "Gen-4 Turbo", 5, true),
          model("gen3a_turbo", "Gen-3 Alpha Turbo", 5, true), model("veo3", "Veo 3", 40, false),
          model("veo3.1", "Veo 3.1", 40, false),          model("veo3.1_fast", "Veo 3.1 Fast", 15, false)};
}

std::vector<RunwayImageModel> imageModels() {
  // Values follow the field order of RunwayImageModel, so the 8 is credits per generation, not per
  // second.
  return {{"gen4_image", "Gen-4 Image", 8, imageRatios()},
          {"gen4_image_turbo", "Gen-4 Image Turbo", 2, imageRatios()},
          {"gemini_2.5_flash", "Gemini 2.5 Flash (via Runway)", 4, imageRatios()}};
}

}  // namespace kx::runway
