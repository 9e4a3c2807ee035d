#pragma once
// The page's options for the three Runway generations and everything about a request that
// needs no network: defaults, the endpoint choice, the bodies, media types and the progress
// percent of a running task.

#include <string>

#include "core/json.h"
#include "core/result.h"

namespace kx {

struct RunwayImageOpts {
  std::string model;
  std::string promptText;
  std::string ratio;
  int seed = 0;
  std::string referenceImagePath;
  std::string job;  // the page's name for this call, which CancelGeneration takes
  KX_JSON_RECORD(RunwayImageOpts, model, promptText, ratio, seed, referenceImagePath, job)
};

struct RunwayGenerateOpts {
  std::string model;
  std::string promptText;
  std::string imagePath;
  std::string ratio;
  int duration = 0;
  int seed = 0;
  std::string job;  // the page's name for this call, which CancelGeneration takes
  KX_JSON_RECORD(RunwayGenerateOpts, model, promptText, imagePath, ratio, duration, seed, job)
};

struct RunwayVideoRefineOpts {
  std::string videoPath;
  std::string promptText;
  std::string referenceImagePath;
  int seed = 0;
  std::string job;  // the page's name for this call, which CancelGeneration takes
  KX_JSON_RECORD(RunwayVideoRefineOpts, videoPath, promptText, referenceImagePath, seed, job)
};

namespace runway {

inline constexpr const char* kRefineModel = "gen4_aleph";

// By extension, without regard to case.
std::string imageMimeType(const std::string& path);
std::string videoMimeType(const std::string& path);

// The "/text_to_image" body with its defaults; `referenceUri` empty for none.
OrderedJson imageTaskBody(const RunwayImageOpts& opts, const std::string& referenceUri);

// A video generation after normalisation: where it goes and what it sends, the source
// image's address still to be added ("promptImage") when `imagePath` is set.
struct VideoPlan {
  std::string endpoint;  // "/image_to_video" or "/text_to_video"
  std::string model;
  OrderedJson body;
};
// Fails for a model that needs a source image when none was given.
Result<VideoPlan> planVideo(const RunwayGenerateOpts& opts);

// The "/video_to_video" body; `referenceUri` empty for none.
OrderedJson refineBody(const std::string& videoUri, const RunwayVideoRefineOpts& opts,
                       const std::string& referenceUri);

// A running task's percent after `polls` polls: 30 plus one a poll, at most 90.
int runningPercent(int polls);

}  // namespace runway
}  // namespace kx
