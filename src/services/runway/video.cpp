// GenerateVideo (text or image to video) and GenerateVideoRefinement (video to video):
// a task submitted, polled, and its clip streamed into the output store as ".mp4".

#include <fmt/format.h>

#include "core/log.h"
#include "core/text.h"
#include "services/provenance/generated_output.h"
#include "services/runway/media.h"
#include "services/runway/service.h"

namespace kx {

// Plans the request, turns the source image into an address if there is one, then submits and
// polls. The checks that need no network come before the image is prepared, so a missing prompt
// fails without an upload.
Result<std::string> RunwayService::GenerateVideo(const RunwayGenerateOpts& opts) {
  // Held first, so the call's every event names its job and a busy id costs nothing.
  auto generation = TRY(api_.startGeneration(opts.job));
  std::string key = TRY(api_.key());
  if (opts.promptText.empty()) return fail("prompt is required");
  // Fixes the endpoint from whether an image path was given; the image itself is added to the body
  // further down.
  runway::VideoPlan plan = TRY(runway::planVideo(opts));
  api_.progress("Preparing request...", 5);
  if (!opts.imagePath.empty()) {
    plan.body["promptImage"] = TRY_WITH(runway::prepareImage(api_, key, opts.imagePath), "failed to prepare image");
  }
  std::string text = TRY(runway::marshal(plan.body));
  // The serialised text is all that is needed from here on. Dropping the tree avoids holding a
  // second copy of an inline image through the polls; `model` and `endpoint` stay, as `accepted`
  // logs them.
  plan.body = OrderedJson();
  api_.progress("Submitting generation task...", 8);
  // `accepted` refers to `plan` by reference, which holds because `submitAndPoll` runs to the end
  // of the task before this function returns.
  return submitAndPoll(generation, key, Submission{.endpoint = plan.endpoint,
                                       .body = std::move(text),
                                       .kind = runway::TaskKind::Video,
                                       .cancelled = "video generation cancelled",
                                       .noTask = "no task ID returned — generation may not be available",
                                       .accepted = [&](const std::string& id) {
                                         log::linef("[Runway] Task submitted: {} (model={}, endpoint={})", id,
                                                    quote(plan.model), plan.endpoint);
                                         // The same text and percent that `pollTask` reports for a
                                         // queued video, so the display does not jump at the first
                                         // poll.
                                         api_.progress("Waiting in queue...", 10);
                                       }});
}

// Works like `GenerateVideo`, but with a required video, an optional reference image and a fixed
// model and endpoint. Both files are made into addresses before the task is submitted.
Result<std::string> RunwayService::GenerateVideoRefinement(const RunwayVideoRefineOpts& opts) {
  // Held first, so the call's every event names its job and a busy id costs nothing.
  auto generation = TRY(api_.startGeneration(opts.job));
  std::string key = TRY(api_.key());
  if (opts.videoPath.empty()) return fail("video path is required");
  if (opts.promptText.empty()) return fail("prompt is required");
  api_.progress("Preparing video...", 3);
  // The video goes first: if it cannot be prepared, no reference image is read or uploaded.
  std::string video = TRY_WITH(runway::prepareVideo(api_, key, opts.videoPath), "failed to prepare video");
  // Left empty when no reference was picked, which makes `refineBody` omit the `references`
  // member.
  std::string reference;
  if (!opts.referenceImagePath.empty()) {
    reference = TRY_WITH(runway::prepareImage(api_, key, opts.referenceImagePath),
                         "failed to prepare reference image");
  }
  std::string text = TRY(runway::marshal(runway::refineBody(video, opts, reference)));
  video.clear();
  reference.clear();
  api_.progress("Submitting refinement task...", 8);
  return submitAndPoll(generation, key, Submission{.endpoint = "/video_to_video",
                                       .body = std::move(text),
                                       .kind = runway::TaskKind::Video,
                                       .cancelled = "video refinement cancelled",
                                       .noTask = "no task ID returned — refinement may not be available",
                                       .accepted = [&](const std::string& id) {
                                         log::linef("[Runway] Refinement task submitted: {} ({})", id,
                                                    runway::kRefineModel);
                                         api_.progress("Waiting in queue...", 10);
                                       }});
}

// Serves both kinds of video task as the last step of `pollTask`. The deadline is the generation's
// own, so time spent in the queue and in polling is no longer available for the download.
Result<std::string> RunwayService::takeVideo(const std::string& address, const Deadline& deadline) {
  const DownloadWords words{.cancelled = "video generation cancelled",
                            .sendFailed = "failed to download video",
                            .readFailed = "failed to read video data",
                            .saveFailed = "failed to save video"};
  // The name carries the time of the download, not of the submission, as in
  // `runway_1700000000000.mp4`.
  std::string name = fmt::format("runway_{}.mp4", nowMillis());
  // The store supplies the file path and the callback fills it. An error returned from the
  // callback becomes the error of the whole call, so neither the final progress nor the saved path
  // is reported.
  std::string path = TRY(provenance::writeGeneratedOutputWith(
      outputRoot(), provenance::kRunwayPrefix, name, [&](const std::string& file) -> Result<void> {
        auto downloaded = TRY(api_.download(address, deadline, file, words));
        // The download reports the status instead of treating it as an error, so anything but 200
        // has to be turned into a failure here.
        if (downloaded.status != 200) return failf("video download failed with status {}", downloaded.status);
        // A page can come with status 200 and would otherwise be kept as an `.mp4`. Only the start
        // is compared because the type may go on, as in `text/html; charset=utf-8`.
        if (downloaded.contentType.starts_with("text/html")) {
          return fail("failed to download video: the address answered with a web page, not a video");
        }
        return {};
      }));
  // Sent only once the clip is in the store, so 100 percent means there is a path to return.
  api_.progress("Done", 100, true);
  log::linef("[Runway] Video saved to: {}", path);
  return path;
}

}  // namespace kx
