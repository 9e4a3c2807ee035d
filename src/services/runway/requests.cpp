/*
 * Builds the JSON bodies for the three kinds of generation and settles their defaults without
 * sending anything. Empty or out-of-range options are replaced or left out here, so callers can
 * pass the page's values as they came. Addresses of local files come in as finished strings,
 * except the source image of a video, which the caller adds to the plan's body.
 */
#include "services/runway/requests.h"

#include <algorithm>

#include "core/media_kinds.h"
#include "services/runway/catalogue.h"

namespace kx::runway {

std::string imageMimeType(const std::string& path) { return std::string(media::mimeTypeAs(media::Kind::Image, path)); }

std::string videoMimeType(const std::string& path) { return std::string(media::mimeTypeAs(media::Kind::Video, path)); }

OrderedJson imageTaskBody(const RunwayImageOpts& opts, const std::string& referenceUri) {
  OrderedJson body;
  body["model"] = opts.model.empty() ? "gen4_image" : opts.model;
  body["promptText"] = opts.promptText;
  body["ratio"] = opts.ratio.empty() ? "1920:1080" : opts.ratio;
  // Zero and negative seeds count as not set and are left out of the body.
  if (opts.seed > 0) body["seed"] = opts.seed;
  // The nested braces make a list of one object: `[{"uri": "..."}]`.
  if (!referenceUri.empty()) body["referenceImages"] = OrderedJson::array({{{"uri", referenceUri}}});
  return body;
}

Result<VideoPlan> planVideo(const RunwayGenerateOpts& opts) {
  // 0 or less becomes 5, 7 stays 7, and 30 is cut to 10.
  int duration = opts.duration < 1 ? 5 : std::min(opts.duration, 10);
  std::string model = opts.model.empty() ? "gen4.5" : opts.model;
  std::string ratio = opts.ratio.empty() ? "1280:720" : opts.ratio;
  std::string endpoint = "/image_to_video";
  if (opts.imagePath.empty()) {
    if (model == "gen4_turbo" || model == "gen3a_turbo") {
      return failf("model {} requires a source image — switch to image-to-video mode or pick a different model",
                   model);
    }
    // Without an image, a ratio outside the list is replaced by the list's first entry instead of
    // failing. With an image the ratio is passed on as given.
    if (std::ranges::find(textOnlyRatios(), ratio) == textOnlyRatios().end()) ratio = textOnlyRatios().front();
    endpoint = "/text_to_video";
  }
  OrderedJson body;
  body["model"] = model;
  body["promptText"] = opts.promptText;
  body["ratio"] = ratio;
  body["duration"] = duration;
  if (opts.seed > 0) body["seed"] = opts.seed;
  return VideoPlan{endpoint, model, std::move(body)};
}

OrderedJson refineBody(const std::string& videoUri, const RunwayVideoRefineOpts& opts,
                       const std::string& referenceUri) {
  OrderedJson body;
  body["model"] = kRefineModel;
  body["videoUri"] = videoUri;
  body["promptText"] = opts.promptText;
  if (opts.seed > 0) body["seed"] = opts.seed;
  if (!referenceUri.empty()) body["references"] = OrderedJson::array({{{"type", "image"}, {"uri", referenceUri}}});
  return body;
}

// The first poll gives 31 and the 60th reaches the cap of 90, which leaves room for the download's
// own percent.
int runningPercent(int polls) { return std::min(90, 30 + polls); }

}  // namespace kx::runway
