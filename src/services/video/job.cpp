// The export job: one at a time, staged, with progress events, published only whole.

#include <algorithm>

#include <fmt/format.h>

#include "core/child_job.h"
#include "core/log.h"
#include "core/stderr_tail.h"
#include "services/provenance/args.h"
#include "services/provenance/export.h"
#include "services/video/job.h"
#include "services/video/progress.h"
#include "services/video/service.h"

namespace kx {
namespace {

// "ffmpeg failed: <status>: <the line that says why>", from the end of the error stream.
std::string failureMessage(const std::string& status, const StderrTail& tail) {
  FailureReason reason;
  for (const auto& line : tail.lines()) reason.add(line);
  auto why = reason.text();
  log::linef("[Video] ffmpeg failed: {}: {}", status, why.value_or(""));
  if (!why) return fmt::format("ffmpeg failed: {}", status);
  return fmt::format("ffmpeg failed: {}: {}", status, *why);
}

}  // namespace

std::vector<std::string> exportCommandLine(const std::string& ffmpeg, const std::vector<std::string>& staged) {
  return provenance::taggedCommandLine({ffmpeg, "-hide_banner", "-progress", "pipe:2", "-nostats"}, staged);
}

void FailureReason::add(std::string_view line) {
  if (line.empty() || line.front() == ' ' || line.front() == '\t' || line == "Conversion failed!") return;
  size_t equals = line.find('=');
  auto keyChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
  if (equals != std::string_view::npos && equals > 0 && std::all_of(line.begin(), line.begin() + equals, keyChar)) {
    return;
  }
  std::string kept(cutUtf8(line, kMaxFailureLine));
  constexpr std::string_view kErrorWords[] = {"rror", "No such", "Invalid", "denied", "not found", "failed"};
  if (std::ranges::any_of(kErrorWords, [&](std::string_view word) { return line.find(word) != std::string_view::npos; })) {
    lastError_ = kept;
  }
  lastMessage_ = std::move(kept);
}

std::optional<std::string> FailureReason::text() const { return lastError_ ? lastError_ : lastMessage_; }

std::stop_token VideoService::beginExportCall() {
  std::lock_guard lock(preparingMutex_);
  preparing_ = std::stop_source();
  return preparing_.get_token();
}

Result<std::string> VideoService::runFFmpeg(const std::vector<std::string>& args, double totalDuration,
                                            const std::stop_token& cancelled) {
  if (job_.closing()) return fail(ErrorCode::cancelled, kCancelled);
  // Staging comes before the slot, so a refused second export stages and is cleaned up
  // again without touching the running one.
  auto exported = provenance::prepareMediaExport(args, files_, cancelled);
  if (!exported) return cancelled.stop_requested() ? fail(ErrorCode::cancelled, kCancelled) : std::unexpected(exported.error());
  std::string ffmpeg = ffmpeg_->FFmpegPath();
  // Refused too when shutdown came while this export was staging: it must not start ffmpeg now.
  JobSlot::Claim claim = TRY(job_.claim());
  // A Cancel between the archiving's end and the claim found no job to stop.
  if (cancelled.stop_requested()) return fail(ErrorCode::cancelled, kCancelled);
  TRY_VOID(provenance::runAndPublish(*exported, ChildJob{
      .argv = exportCommandLine(ffmpeg, exported->args()),
      .stop = claim.token(),
      .onLine =
          [&](std::string_view line) {
            if (auto micros = outTimeMicros(line)) {
              events_.EmitToFrontend<events::VideoProgressed>(runningProgress(*micros, totalDuration));
            }
          },
      .startFailed = "failed to start ffmpeg",
      .cancelled = kCancelled,
      .failed = failureMessage,
  }));
  events_.EmitToFrontend<events::VideoProgressed>(finalProgress());
  return args.back();
}

void VideoService::stopPreparing() {
  std::lock_guard lock(preparingMutex_);
  preparing_.request_stop();
}

void VideoService::shutdown() {
  stopPreparing();
  job_.close();
}

Result<void> VideoService::CancelJob() {
  stopPreparing();
  job_.cancel();
  return {};
}

}  // namespace kx
