/*
 * Translates between the page's options and the Veo API without touching the network. On the way
 * out a model name is resolved and a JSON body built; on the way back each poll answer is read
 * into a VeoStatus, which the service's poll loop acts on.
 */
#include "services/genai/veo_requests.h"

#include <algorithm>

#include "core/json_read.h"

namespace kx::genai {

// The Veo entries share one list of ratios and one of durations; the Omni entry has its own.
std::vector<VideoModel> videoCatalogue() {
  const std::vector<std::string> veoRatios{"16:9", "9:16"};
  const std::vector<int> veoDurations{4, 6, 8};
  return {
      {"gemini-omni-flash", "Gemini Omni Flash",
       "Multimodal video generation with conversational multi-turn editing. Accepts up to 5 image references + voice + "
       "video references. Replaces Veo.",
       {"16:9", "9:16", "1:1"}, {4, 6, 8, 10}},
      {"veo-3.1-generate-preview", "Veo 3.1", "Highest-quality Google video generation with native audio. Preview model.",
       veoRatios, veoDurations},
      {"veo-3.1-fast-generate-preview", "Veo 3.1 Fast",
       "Faster Google video generation with native audio. Preview model.", veoRatios, veoDurations},
      {"veo-3.1-lite-generate-preview", "Veo 3.1 Lite", "Lowest-cost Google video generation. Preview model.",
       veoRatios, veoDurations},
  };
}

// Short and older names map to current ids, so "veo-2.0-generate-001" and an empty name both give
// "veo-3.1-generate-preview". Matching is exact and case-sensitive, and an unknown name is
// returned unchanged, leaving the API to accept or refuse it.
std::string veoModelId(const std::string& model) {
  static const char* const kStandard[] = {"",      "veo2",    "veo3",   "veo-2", "veo-3", "veo3.1", "veo-3.1",
                                          "veo-2.0-generate-001", "veo-3.0-generate-001"};
  if (std::ranges::find(kStandard, model) != std::end(kStandard)) return "veo-3.1-generate-preview";
  if (model == "veo3.1_fast" || model == "veo-3.1-fast") return "veo-3.1-fast-generate-preview";
  if (model == "veo3.1_lite" || model == "veo-3.1-lite") return "veo-3.1-lite-generate-preview";
  return model;
}

Json veoBody(const std::string& prompt, const VideoGenOpts& opts, const InlineImage* image) {
  Json instance = {{"prompt", prompt}};
  if (image) instance["image"] = {{"bytesBase64Encoded", image->base64}, {"mimeType", image->mimeType}};
  // Starts as an object so that with neither option set it is sent as {} and not as null.
  Json parameters = Json::object();
  if (!opts.aspectRatio.empty()) parameters["aspectRatio"] = opts.aspectRatio;
  // 2 becomes 4 and 10 becomes 8; zero or less leaves the member out, so the API's own default
  // applies.
  if (opts.duration > 0) parameters["durationSeconds"] = std::clamp(opts.duration, 4, 8);
  return {{"instances", Json::array({instance})}, {"parameters", parameters}};
}

Result<VeoStatus> readVeoStatus(std::string_view body) {
  Json answer = TRY(parseAnswer(body));
  VeoStatus status;
  status.done = TRY(flagOf(answer, "done"));
  const Json& error = *TRY(objectOf(answer, "error"));
  status.errorCode = TRY(integerOf(error, "code"));
  status.errorMessage = TRY(textOf(error, "message"));

  const Json& response = *TRY(objectOf(answer, "response"));
  const Json& generated = *TRY(objectOf(response, "generateVideoResponse"));
  const Json* samples = TRY(listOf(generated, "generatedSamples"));
  // The list may also sit directly under `response`; that place is read only when the nested one
  // is empty.
  if (samples->empty()) samples = TRY(listOf(response, "generatedSamples"));
  for (const Json& reason : *TRY(listOf(generated, "raiMediaFilteredReasons"))) {
    if (!reason.is_string()) return fail("member \"raiMediaFilteredReasons\" holds a value that is not a string");
    status.filterReasons.push_back(reason.get<std::string>());
  }
  // The count itself is not used; a value of the wrong type still fails the answer. `encoding`
  // below is treated the same way.
  TRY_VOID(integerOf(generated, "raiMediaFilteredCount"));
  if (samples->empty()) return status;

  // Only the first sample is read; further ones are ignored.
  const Json& first = samples->front();
  if (!first.is_object()) return fail("member \"generatedSamples\" holds a value that is not an object");
  const Json& video = *TRY(objectOf(first, "video"));
  // Set before the data is read: a sample with neither inline video nor address still counts as
  // one, and takeVeoVideo then reports missing video data.
  status.hasSample = true;
  status.inlineVideo = TRY(textOf(video, "encodedVideo"));
  if (status.inlineVideo.empty()) status.inlineVideo = TRY(textOf(video, "bytesBase64Encoded"));
  status.uri = TRY(textOf(video, "uri"));
  TRY_VOID(textOf(video, "encoding"));
  return status;
}

}  // namespace kx::genai
