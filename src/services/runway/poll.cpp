/*
 * Follows one submitted task to its end by asking for its status once per tick. Each pass of
 * `pollTask` waits, sends, and then either retries, reports progress or returns; `readTaskStatus`
 * reduces an answer to the few values that decision needs. Failed sends, broken answers, 5xx
 * statuses and unreadable bodies lead to another pass, so the deadline is what bounds them.
 * Progress and most log lines differ between image and video, but the control flow is the same.
 */
#include "services/runway/poll.h"

#include <fmt/format.h>

#include "core/json_read.h"
#include "core/key_redaction.h"
#include "core/log.h"
#include "core/text.h"
#include "services/runway/requests.h"

namespace kx::runway {

namespace {

struct TaskStatus {
  std::string status;
  std::string firstOutput;
  // Stays false for an empty list and also when the first entry is an empty string.
  bool hasOutput = false;
  std::string failure;
};

// Members that are not used are still checked, and an error from here makes `pollTask` ask again
// rather than give up.
Result<TaskStatus> readTaskStatus(std::string_view body) {
  Json parsed = TRY(parseAnswer(body));
  TaskStatus out;
  TRY_VOID(textOf(parsed, "id"));
  out.status = TRY(textOf(parsed, "status"));
  out.failure = TRY(textOf(parsed, "failure"));
  TRY_VOID(textOf(parsed, "failureCode"));  // read, and not used
  const Json& outputs = *TRY(listOf(parsed, "output"));
  if (!outputs.empty()) {
    // Just the first entry is examined; later ones are neither checked nor returned.
    if (!outputs[0].is_string()) return fail("member \"output\" holds a value that is not a string");
    out.firstOutput = outputs[0].get<std::string>();
    out.hasOutput = !out.firstOutput.empty();
  }
  return out;
}

}  // namespace

Result<std::string> pollTask(RunwayApi& api, TaskKind kind, const std::string& key, const std::string& taskId,
                             const Deadline& deadline, const Take& take) {
  const bool video = kind == TaskKind::Video;
  const char* what = video ? "video" : "image";
  const auto tick = api.settings().pollTick;
  // The first poll comes one tick after the call, not at once.
  auto next = Deadline::Clock::now() + tick;
  for (int polls = 0;;) {
    // Take a tick of 5 s and a poll sent at 5 s that ends at 17 s. The next poll was due at 10 s,
    // so it goes out late at 17 s; the tick at 15 s is dropped and the one after is at 20 s.
    if (!deadline.waitUntil(next)) return failf(ErrorCode::cancelled, "{} generation cancelled or timed out", what);
    // Like a ticker: a slow poll drops the ticks it overran rather than polling in a burst.
    next += tick;
    while (next <= Deadline::Clock::now()) next += tick;

    auto answer = api.send("GET", "/tasks/" + taskId, key, std::nullopt, &deadline);
    // Counted before the answer is judged, so failed and queued polls also raise the percent that
    // `runningPercent` gives later.
    ++polls;
    if (!answer) {
      // A send that fails once the deadline is over is reported as a cancel, not logged as an
      // error to retry.
      if (deadline.over()) return failf(ErrorCode::cancelled, "{} generation cancelled", what);
      log::linef("[Runway] Poll error (retrying): {}", quote(answer.error().message));
      continue;
    }
    if (answer->broken) {
      if (deadline.over()) return failf(ErrorCode::cancelled, "{} generation cancelled", what);
      continue;
    }
    if (answer->status >= 500) {
      if (video) log::linef("[Runway] Server error during poll (retrying): {}", answer->status);
      continue;
    }
    // Any remaining status, such as a 404, is final: asking again is kept for 5xx.
    if (answer->status != 200) return std::unexpected(api.handleError(answer->status, answer->body));
    auto task = readTaskStatus(answer->body);
    if (!task) {
      if (video) log::linef("[Runway] Failed to parse poll response: {}", quote(task.error().message));
      continue;
    }
    const std::string& status = task->status;
    if (status == "PENDING" || status == "THROTTLED") {
      api.progress("Waiting in queue...", video ? 10 : 15);
      if (video) log::linef("[Runway] Task {}: {} (poll {})", taskId, status, polls);
    } else if (status == "RUNNING") {
      api.progress(video ? "Generating video..." : "Generating image...", runningPercent(polls));
      if (video) log::linef("[Runway] Task {}: RUNNING (poll {})", taskId, polls);
    } else if (status == "SUCCEEDED") {
      log::linef("[Runway] {} {} completed after {} polls", video ? "Task" : "Image task", taskId, polls);
      api.progress(video ? "Downloading video..." : "Downloading image...", video ? 95 : 90);
      // A task without an address ends here as an error, so `take` is never called with an empty
      // one.
      if (!task->hasOutput) return fail("task completed but no output URL returned");
      return take(task->firstOutput);
    } else if (status == "FAILED") {
      api.progress("Failed", 0, true);
      return failf(ErrorCode::provider, "{} generation failed: {}", what,
                   task->failure.empty() ? "unknown error" : keys::redact(task->failure));
    } else if (video) {
      log::linef("[Runway] Task {}: unknown status {} (poll {})", taskId, quote(status), polls);
    }
  }
}

}  // namespace kx::runway
