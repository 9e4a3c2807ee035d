// The export job: one at a time, staged, with progress events, published only whole.

#include <algorithm>

#include "core/args.h"
#include "core/log.h"
#include "core/process.h"
#include "core/stderr_tail.h"
#include "services/provenance/args.h"
#include "services/provenance/export.h"
#include "services/video/job.h"
#include "services/video/progress.h"
#include "services/video/video_service.h"

namespace kx {
namespace {

// Clears the job slot on every way out and fires the handle, so nothing it started lives on.
class SlotGuard {
 public:
  SlotGuard(std::mutex& mutex, std::optional<std::stop_source>& slot, std::stop_source handle)
      : mutex_(mutex), slot_(slot), handle_(std::move(handle)) {}
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;
  ~SlotGuard() {
    handle_.request_stop();
    std::lock_guard lock(mutex_);
    slot_.reset();
  }

 private:
  std::mutex& mutex_;
  std::optional<std::stop_source>& slot_;
  std::stop_source handle_;
};

}  // namespace

std::vector<std::string> exportCommandLine(const std::string& ffmpeg, const std::vector<std::string>& staged) {
  Args argv{ffmpeg, "-progress", "pipe:2", "-nostats"};
  append(argv, provenance::withProvenanceTag(staged));
  return argv;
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

Result<std::string> VideoService::runFFmpeg(const std::vector<std::string>& args, double totalDuration) {
  constexpr const char* kCancelled = "video generation cancelled";
  if (closing()) return fail(kCancelled);
  // Staging comes before the slot, so a refused second export stages and is cleaned up
  // again without touching the running one.
  auto exported = TRY(provenance::prepareMediaExport(args, files_));
  std::string ffmpeg = ffmpeg_->FFmpegPath();

  std::stop_source handle;
  {
    std::lock_guard lock(jobMutex_);
    // Shutdown may have come while this export was staging: it must not start ffmpeg now.
    if (closing_) return fail(kCancelled);
    if (job_) {
      handle.request_stop();
      return fail("a video job is already in progress");
    }
    job_ = handle;
  }
  SlotGuard slot(jobMutex_, job_, handle);

  FailureReason reason;
  ProcessResult result = TRY_WITH(runProcess(ProcessSpec{
      .argv = exportCommandLine(ffmpeg, exported.args()),
      .stop = handle.get_token(),
      .maxCollected = 0,
      .onStderrLine =
          [&](std::string_view line) {
            if (auto micros = outTimeMicros(line)) {
              events_.EmitToFrontend("video:progress", OrderedJson(runningProgress(*micros, totalDuration)));
            } else {
              reason.add(line);
            }
          },
  }), "failed to start ffmpeg");
  if (!result.ok()) {
    if (result.cancelled || handle.stop_requested()) return fail(kCancelled);
    std::string status = result.status().error().message;
    auto why = reason.text();
    log::linef("[Video] ffmpeg failed: {}: {}", status, why.value_or(""));
    if (!why) return failf("ffmpeg failed: {}", status);
    return failf("ffmpeg failed: {}: {}", status, *why);
  }
  TRY_VOID(exported.commit());
  events_.EmitToFrontend("video:progress", finalProgress());
  return args.back();
}

void VideoService::shutdown() {
  {
    std::lock_guard lock(jobMutex_);
    closing_ = true;
  }
  CancelJob();
}

bool VideoService::closing() {
  std::lock_guard lock(jobMutex_);
  return closing_;
}

void VideoService::CancelJob() {
  std::optional<std::stop_source> running;
  {
    std::lock_guard lock(jobMutex_);
    running = job_;
  }
  if (running) running->request_stop();
}

}  // namespace kx
