// One Omni job: the submission, the polls of its operation under the job's deadline, and
// the video taken inline or streamed from its address into the generated-output store,
// with its provenance record beside it.

#include <algorithm>
#include <chrono>

#include "core/duration.h"
#include "core/files.h"
#include "core/log.h"
#include "core/media_signature.h"
#include "core/sha256.h"
#include "core/text.h"
#include "services/genai/api_error.h"
#include "core/json_read.h"
#include "services/genai/omni.h"
#include "services/provenance/generated_output.h"

namespace kx::genai {
namespace {

// Shared by submission, polling and download, so a cancelled job reads the same whichever stage it
// was in.
constexpr const char* kCancelled = "Omni generation cancelled";

// An address as a log line may show it: the value of any "key" parameter hidden, since an
// address the API hands out may carry one.
std::string addressForLog(std::string_view address) {
  std::string shown(address);
  for (size_t at = shown.find("key="); at != std::string::npos; at = shown.find("key=", at + 1)) {
    // Only a parameter named exactly "key" counts, so "monkey=1" is left alone. For
    // "?key=abc&alt=media" the match is at 1, the value runs from 5 to 8, and the result is
    // "?key=REDACTED&alt=media".
    if (at == 0 || (shown[at - 1] != '?' && shown[at - 1] != '&')) continue;
    size_t start = at + 4;
    // The value ends at the next parameter or at the fragment; with neither, everything to the end
    // of the string is hidden.
    size_t end = shown.find_first_of("&#", start);
    shown.replace(start, (end == std::string::npos ? shown.size() : end) - start, "REDACTED");
  }
  return shown;
}

// "omni_<Unix ms>.mp4", in a folder of its own in the generated-output store.
std::string newVideoName() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  return fmt::format("omni_{}.mp4", ms);
}

}  // namespace

// Submits the body and hands the operation's name to poll, whose result is the finished video.
// Each failure returns at once without an event; the public method that called it reports the
// error once.
Result<OmniVideos::Video> OmniVideos::runJob(const std::string& key, std::string_view model, std::string body,
                                             const std::string& conversationId, const Deadline& deadline) {
  log::linef("[Omni] POST {} (payload={} bytes, conv={})", model, body.size(), conversationId);
  // The body is moved into the call because it can hold many megabytes of base64; its size is
  // logged beforehand, as it is not available afterwards.
  auto answer = TRY(api_.postJsonText(model, std::move(body), key, deadline,
                                      CallWords{.cancelled = kCancelled,
                                                .requestFailed = "Omni API request failed",
                                                .readFailed = "failed to read Omni response"}));
  if (answer.status != 200) {
    log::linef("[Omni] Submit failed with HTTP {}: {}", answer.status, quote(shortenBody(answer.body)));
    return std::unexpected(api_.handleAPIError(answer.status, answer.body));
  }
  // Wrapped in a lambda so that the early returns of TRY end here and not in runJob, which lets
  // both a parse failure and a bad "name" be logged with the body and wrapped in one message.
  auto read = [&]() -> Result<std::string> { return textOf(TRY(parseAnswer(answer.body)), "name"); };
  auto named = read();
  if (!named) {
    log::linef("[Omni] Failed to parse operation response body={}", quote(shortenBody(answer.body)));
    return std::unexpected(named.error().wrap("failed to parse Omni operation response"));
  }
  const std::string& operation = *named;
  // Without a name there is nothing to poll, so an HTTP 200 with an empty one still counts as a
  // failure.
  if (operation.empty()) {
    log::linef("[Omni] Empty operation name in response: {}", quote(shortenBody(answer.body)));
    return failf(
        "Gemini Omni did not return an operation name — the gemini-omni-flash model may not yet be available via the "
        "public API. Check status at {} and ensure your project has access",
        kDeveloperSite);
  }
  // The name comes from the response and is used as the request path of every poll, so it is
  // checked before the first one.
  TRY_VOID(checkOperationName(operation));
  log::linef("[Omni] Operation started: {}", quote(operation));
  progress(conversationId, "generating", 15, "Gemini Omni is generating your video...");
  return poll(key, operation, deadline, conversationId);
}

// Waits, asks for the operation's state and lets the judge decide, until the video is there, the
// judge gives up or the deadline ends the wait. The judge lives across all polls, so it can weigh
// an attempt against earlier ones, and network failures go to it as attempts instead of ending the
// job directly.
Result<OmniVideos::Video> OmniVideos::poll(const std::string& key, const std::string& operation,
                                           const Deadline& deadline, const std::string& conversationId) {
  const auto tick = api_.settings().pollTick;
  // The first poll comes one full tick after the submission, not at once.
  auto next = Deadline::Clock::now() + tick;
  OmniPollJudge judge;
  for (int n = 1;; ++n) {
    // A false result means the wait was cut short, either by a cancellation or by the time running
    // out; the two get different errors.
    if (!deadline.waitUntil(next)) {
      if (deadline.cancelled()) return fail(ErrorCode::cancelled, kCancelled);
      return failf("Omni generation timed out after {}", compactDuration(api_.settings().jobDeadline));
    }
    // Like a ticker: a slow poll drops the ticks it overran rather than polling in a burst.
    next += tick;
    while (next <= Deadline::Clock::now()) next += tick;
    // Rises evenly from the 15 that runJob reported: poll 30 gives 15 + 0.5 * 80 = 55, poll 60
    // gives 95. Later polls stay at 95, where the download phase takes over.
    progress(conversationId, "polling", std::min(95.0, 15 + n / 60.0 * 80),
             fmt::format("Gemini Omni is generating your video... ({}s)", 5 * n));

    PollAttempt attempt;
    auto answer = api_.get(operation, key, deadline);
    if (!answer || answer->broken) {
      if (deadline.over()) return fail(ErrorCode::cancelled, kCancelled);
      // A request that never got an answer and an answer whose body broke off are passed on as
      // different kinds, so the judge can treat them differently.
      attempt = answer ? PollAttempt{.kind = PollAttempt::Kind::ReadFailed, .error = *answer->broken}
                       : PollAttempt{.kind = PollAttempt::Kind::SendFailed, .error = answer.error()};
    } else {
      // The body moves into the attempt, so the error mapping and takeVideo below must read it
      // from there and not from the answer.
      attempt = PollAttempt{.status = answer->status, .body = std::move(answer->body)};
    }
    auto verdict = judge.judge(n, attempt);
    switch (verdict.next) {
      // This continues the for loop, so the poll number goes up; the break of the finished case
      // leaves only the switch and falls through to the download.
      case PollVerdict::Next::Retry: continue;
      case PollVerdict::Next::Fail: return std::unexpected(std::move(verdict.error));
      case PollVerdict::Next::MapApiError: return std::unexpected(api_.handleAPIError(attempt.status, attempt.body));
      case PollVerdict::Next::Finished: break;
    }
    log::linef("[Omni] Operation completed after {} polls", n);
    progress(conversationId, "downloading", 95, "Downloading generated video...");
    return takeVideo(key, verdict.operation, attempt.body, deadline);
  }
}

// Turns a finished operation into a saved file. Only the first sample is used, and inline data
// wins over an address when both are present; the raw body is passed in just for the log.
Result<OmniVideos::Video> OmniVideos::takeVideo(const std::string& key, const OmniOperation& op,
                                                std::string_view body, const Deadline& deadline) {
  if (op.samples.empty()) {
    log::linef("[Omni] Done=true but no samples returned: body={}", quote(shortenBody(body)));
    return fail(
        "Omni completed but no video samples were returned (the prompt may have been blocked by safety filters)");
  }
  const OmniSample& sample = op.samples.front();
  // A sample without a type is reported as MP4, in line with the file name that newVideoName
  // gives.
  Video video{.mimeType = sample.mimeType.empty() ? "video/mp4" : sample.mimeType};
  if (!sample.bytesBase64Encoded.empty()) {
    std::string bytes = TRY_WITH(base64Decode(sample.bytesBase64Encoded), "failed to decode Omni video data");
    // Checked before the store is asked for a path, so data that is not a video never gets a file.
    if (!looksLikeVideo(bytes)) return fail(kNotAVideo);
    // The store chooses the path and this callback fills it; an error returned from the callback
    // is the way a failed write is reported.
    video.path = TRY(store([&](const std::string& path) -> Result<void> {
      TRY_WITH(replaceFileAtomic(path, bytes, 0644), "failed to save Omni video");
      return {};
    }));
  } else if (!sample.uri.empty()) {
    log::linef("[Omni] Downloading video from URI: {}", addressForLog(sample.uri));
    video.path = TRY(download(key, sample.uri, deadline));
  } else {
    log::linef("[Omni] Done=true with empty sample: body={}", quote(shortenBody(body)));
    return fail("Omni completed but no video data was returned");
  }
  log::linef("[Omni] Video saved to {}", video.path);
  return video;
}

Result<std::string> OmniVideos::download(const std::string& key, const std::string& address,
                                         const Deadline& deadline) {
  const DownloadWords words{.cancelled = kCancelled,
                            .sendFailed = "failed to download Omni video",
                            .readFailed = "failed to read video data",
                            .saveFailed = "failed to save Omni video"};
  return store([&](const std::string& path) -> Result<void> {
    auto downloaded = TRY(api_.download(address, key, deadline, path, words));
    // The check sits inside the callback, so an HTTP error makes producing the file fail and is
    // not taken for a saved video.
    if (downloaded.status != 200) {
      log::linef("[Omni] Download failed HTTP {}: {}", downloaded.status, quote(shortenBody(downloaded.errorStart)));
      return failf("Omni video download failed with HTTP {}", downloaded.status);
    }
    log::linef("[Omni] Downloaded {} bytes from {}", downloaded.bytes, addressForLog(address));
    return {};
  });
}

// Inline and downloaded videos both pass through here, so they share one naming scheme, one folder
// prefix and one origin in the record.
Result<std::string> OmniVideos::store(const std::function<Result<void>(const std::string& path)>& produce) {
  return provenance::writeGeneratedOutputWith(outputRoot_, provenance::kGenAiPrefix, newVideoName(), produce,
                                              kOmniOrigin);
}

}  // namespace kx::genai
