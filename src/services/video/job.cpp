// The export job: one at a time, staged, with progress events, published only whole.

#include "core/log.h"
#include "core/process.h"
#include "services/provenance/export.h"
#include "services/video/job.h"
#include "services/video/progress.h"
#include "services/video/video_service.h"

namespace kx {
namespace {

constexpr const char* kProvenanceTag =
    "kadrilux_provenance=Kadrilux transformed media; unsigned processing record and exact inputs in adjacent "
    ".provenance files; AI origin and credential status in manifest";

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
  std::vector<std::string> argv{ffmpeg, "-progress", "pipe:2", "-nostats"};
  argv.insert(argv.end(), staged.begin(), staged.end() - 1);
  argv.insert(argv.end(), {"-movflags", "+use_metadata_tags", "-metadata", kProvenanceTag, staged.back()});
  return argv;
}

Result<std::string> VideoService::runFFmpeg(const std::vector<std::string>& args, double totalDuration) {
  // Staging comes before the slot, so a refused second export stages and is cleaned up
  // again without touching the running one.
  auto exported = TRY(provenance::prepareMediaExport(args, files_));
  std::string ffmpeg = ffmpeg_->FFmpegPath();

  std::stop_source handle;
  {
    std::lock_guard lock(jobMutex_);
    if (job_) {
      handle.request_stop();
      return fail("a video job is already in progress");
    }
    job_ = handle;
  }
  SlotGuard slot(jobMutex_, job_, handle);

  // The last line that is not a progress key, to say in the log why ffmpeg failed.
  std::string lastMessage;
  auto result = runProcess(ProcessSpec{
      .argv = exportCommandLine(ffmpeg, exported.args()),
      .stop = handle.get_token(),
      .maxCollected = 0,
      .onStderrLine =
          [&](std::string_view line) {
            if (auto micros = outTimeMicros(line)) {
              events_.EmitToFrontend("video:progress", OrderedJson(runningProgress(*micros, totalDuration)));
            } else if (line.find('=') == std::string_view::npos && !line.empty()) {
              lastMessage = line;
            }
          },
  });
  if (!result) return failf("failed to start ffmpeg: {}", result.error().message);
  if (!result->ok()) {
    if (handle.stop_requested()) return fail("video generation cancelled");
    auto status = result->status();
    log::linef("[Video] ffmpeg failed: {}: {}", status.error().message, lastMessage);
    return failf("ffmpeg failed: {}", status.error().message);
  }
  TRY_VOID(exported.commit());
  events_.EmitToFrontend("video:progress", finalProgress());
  return args.back();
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
