// GenerateVideoFromText and GenerateVideoFromImage: a Veo job submitted, polled until done
// under one deadline, and its video taken inline or streamed from its address.

#include <algorithm>

#include <fmt/ranges.h>

#include "core/log.h"
#include "core/media_signature.h"
#include "core/text.h"
#include "core/sha256.h"
#include "core/json_read.h"
#include "core/key_redaction.h"
#include "services/genai/service.h"
#include "services/provenance/generated_output.h"

namespace kx {

namespace {

// Two wordings, because a job can end by the page's cancel or by its deadline; the second is used
// where time may have run out.
constexpr const char* kCancelled = "video generation cancelled";
constexpr const char* kCancelledOrTimedOut = "video generation cancelled or timed out";

}  // namespace

// The list is built in, so it needs neither a key nor the network.
Result<std::vector<VideoModel>> GenAIService::GetAvailableVideoModels() { return genai::videoCatalogue(); }

// Each call holds its job first, so its every event names it and a busy id costs nothing.
Result<std::string> GenAIService::GenerateVideoFromText(const std::string& prompt, const VideoGenOpts& opts) {
  // The hold must stay a local of this function: its deadline is passed down by reference and
  // covers the submission, the polls and the download together.
  auto hold = TRY(api_.hold(opts.job, api_.settings().jobDeadline));
  std::string key = TRY(api_.key());
  std::string model = genai::veoModelId(opts.model);
  return submitVeo(key, model, genai::veoBody(prompt, opts, nullptr), hold.deadline());
}

Result<std::string> GenAIService::GenerateVideoFromImage(const std::string& imagePath, const std::string& prompt,
                                                         const VideoGenOpts& opts) {
  auto hold = TRY(api_.hold(opts.job, api_.settings().jobDeadline));
  // Acquired before the image is read. As a local it lasts until the function returns, so through
  // the whole job and not just the read.
  fileaccess::Lease lease(TRY(api_.acquire({imagePath})));
  std::string key = TRY(api_.key());
  auto image = TRY(readSourceImage(imagePath));
  std::string model = genai::veoModelId(opts.model);
  return submitVeo(key, model, genai::veoBody(prompt, opts, &image), hold.deadline());
}

// Starts the operation and then stays in pollVeo until the video is stored, so the returned string
// is the stored file's path and not the operation's name.
Result<std::string> GenAIService::submitVeo(const std::string& key, const std::string& modelId, const Json& body,
                                            const Deadline& deadline) {
  api_.progress("Submitting video generation request...", 5);
  auto answer = TRY(api_.postJson("models/" + modelId + ":predictLongRunning", body, key, deadline,
                                  genai::CallWords{.cancelled = kCancelled}));
  // The submission is not retried: a 503 ends the job here, while the same status during a poll
  // only costs a tick.
  if (answer.status != 200) return std::unexpected(api_.handleAPIError(answer.status, answer.body));
  // Wrapped in a lambda so that an unreadable answer and a `name` of the wrong type both leave
  // through the one TRY_WITH and get the same prefix.
  auto read = [&]() -> Result<std::string> { return textOf(TRY(parseAnswer(answer.body)), "name"); };
  std::string operation = TRY_WITH(read(), "failed to parse operation response");
  if (operation.empty()) return fail("no operation name returned — video generation may not be available");
  // The server chose this name and pollVeo uses it as the request path, so it is checked before
  // the first poll.
  TRY_VOID(genai::checkOperationName(operation));
  log::linef("[GenAI] Veo operation started: {}", quote(operation));
  api_.progress("Video generation in progress...", 15);
  return pollVeo(key, operation, deadline);
}

// Failed requests, broken bodies, 5xx answers and unreadable JSON all just wait for the next tick.
// Nothing counts them, unlike in the Omni judge, so the deadline is what stops a server that never
// recovers.
Result<std::string> GenAIService::pollVeo(const std::string& key, const std::string& operation,
                                          const Deadline& deadline) {
  // Must be above zero, or the loop that catches up on missed ticks would not end.
  const auto tick = api_.settings().pollTick;
  // The first poll comes one tick after the submission, not at once.
  auto next = Deadline::Clock::now() + tick;
  for (int n = 1;; ++n) {
    // With a tick of 10 s, a poll sent at 10 that lasts until 35 finds its next time, 20, already
    // past. One poll follows at 35, `next` moves to 40, and the missed 30 is dropped.
    if (!deadline.waitUntil(next)) return fail(ErrorCode::cancelled, kCancelledOrTimedOut);
    // Like a ticker: a slow poll drops the ticks it overran rather than polling in a burst.
    next += tick;
    while (next <= Deadline::Clock::now()) next += tick;
    // An estimate from the number of polls, not from the server: poll 1 shows about 16, poll 30
    // shows 55, and from poll 60 on it stays at 95, where the download takes over.
    api_.progress("Generating video...", std::min(95.0, 15 + n / 60.0 * 80));

    auto answer = api_.get(operation, key, deadline);
    // The deadline can end a poll request as well as the wait between two: its time being up
    // reads the same either way.
    const char* ended = deadline.expired() ? kCancelledOrTimedOut : kCancelled;
    // The same failed request can mean a network fault or the end of the job; only the deadline
    // tells them apart, so it is asked before retrying.
    if (!answer) {
      if (deadline.over()) return fail(ended);
      log::linef("[GenAI] Poll error (retrying): {}", quote(answer.error().message));
      continue;
    }
    // Comes before the status and body are looked at, so a partly received answer is never judged
    // by its status.
    if (answer->broken) {
      if (deadline.over()) return fail(ended);
      continue;
    }
    if (answer->status >= 500) {
      log::linef("[GenAI] Server error during poll (retrying): {}", answer->status);
      continue;
    }
    if (answer->status != 200) return std::unexpected(api_.handleAPIError(answer->status, answer->body));
    auto status = genai::readVeoStatus(answer->body);
    // Nothing below may use the body; `status` holds what the rest needs.
    answer->body.clear();
    if (!status) {
      log::linef("[GenAI] Failed to parse poll response: {}", quote(status.error().message));
      continue;
    }
    // Comes before the `done` test, so an error code ends the job even on an operation not marked
    // done. The message is the server's text, hence the redaction.
    if (status->errorCode != 0) {
      return failf(ErrorCode::provider, "video generation failed: {} (code {})", keys::redact(status->errorMessage), status->errorCode);
    }
    if (!status->done) {
      log::linef("[GenAI] Veo poll {}: still generating...", n);
      continue;
    }
    log::linef("[GenAI] Veo operation completed after {} polls", n);
    api_.progress("Downloading generated video...", 95);
    return takeVeoVideo(key, *status, deadline);
  }
}

// Inline data wins over an address when a sample has both.
Result<std::string> GenAIService::takeVeoVideo(const std::string& key, const genai::VeoStatus& status,
                                               const Deadline& deadline) {
  // Filter reasons are reported only when no sample came back; if one did, the video is used and
  // the reasons are ignored.
  if (!status.hasSample) {
    if (!status.filterReasons.empty()) {
      return failf("video generation was filtered: {}", fmt::join(status.filterReasons, "; "));
    }
    return fail("video generation completed but no samples were returned");
  }
  std::string name = fmt::format("veo_{}.mp4", nowMillis());
  std::string path;
  if (!status.inlineVideo.empty()) {
    std::string bytes = TRY_WITH(base64Decode(status.inlineVideo), "failed to decode video data");
    // Checked before store, so decoded data that is no video leaves no file behind.
    if (!looksLikeVideo(bytes)) return fail(kNotAVideo);
    path = TRY_WITH(store(name, bytes), "failed to save video");
  } else if (!status.uri.empty()) {
    const DownloadWords words{.cancelled = kCancelled,
                                     .sendFailed = "failed to download video",
                                     .readFailed = "failed to read video data",
                                     .saveFailed = "failed to save video"};
    // The store picks the path and the callback fills it. An error from the callback, such as a
    // 404 on the download, makes the whole write fail, and no path is returned.
    path = TRY(provenance::writeGeneratedOutputWith(
        outputRoot_, provenance::kGenAiPrefix, name, [&](const std::string& file) -> Result<void> {
          auto downloaded = TRY(api_.download(status.uri, key, deadline, file, words));
          // The download hands back an HTTP status instead of failing on it, so without this test
          // an error page would count as a saved video.
          if (downloaded.status != 200) return failf("video download failed with status {}", downloaded.status);
          return {};
        }));
  } else {
    return fail("video generation completed but no video data was returned");
  }
  // Sent only after the file is stored, so the page never sees 100 for a video that could not be
  // saved.
  api_.progress("Done", 100, true);
  log::linef("[GenAI] Veo video saved to: {}", path);
  return path;
}

}  // namespace kx
