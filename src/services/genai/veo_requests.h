#pragma once
// The Veo calls' records, catalogue, model mapping, submission body and the reading of a
// finished operation: everything about a Veo job that needs no network.

#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/genai/image_requests.h"

namespace kx {

struct VideoGenOpts {
  std::string aspectRatio;
  int duration = 0;
  std::string model;
  std::string job;  // the page's name for this call, which CancelGeneration takes
  KX_JSON_RECORD(VideoGenOpts, aspectRatio, duration, model, job)
};

struct VideoModel {
  std::string id;
  std::string name;
  std::string description;
  std::vector<std::string> aspectRatios;
  std::vector<int> durations;
  KX_JSON_RECORD(VideoModel, id, name, description, aspectRatios, durations)
};

namespace genai {

std::vector<VideoModel> videoCatalogue();

// The id sent to the API for a requested model (the short names and retired ids map to
// the current previews; anything else goes as it is).
std::string veoModelId(const std::string& model);
// The submission body; `image` is null for a text-only job.
Json veoBody(const std::string& prompt, const VideoGenOpts& opts, const InlineImage* image);

// A poll's answer.
struct VeoStatus {
  bool done = false;
  long long errorCode = 0;
  std::string errorMessage;
  // The first sample's video, when there is one.
  bool hasSample = false;
  std::string inlineVideo;  // "encodedVideo", else "bytesBase64Encoded"
  std::string uri;
  std::vector<std::string> filterReasons;
};
Result<VeoStatus> readVeoStatus(std::string_view body);

}  // namespace genai
}  // namespace kx
