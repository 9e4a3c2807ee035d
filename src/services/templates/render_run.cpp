/*
 * Turns an FFmpegRun into a ChildJob: the tagged command line and stop token go in with a handler
 * that passes frame numbers on and the texts for a failed or cancelled run.
 */
#include "services/templates/render_run.h"

#include "core/ffmpeg_failure.h"
#include "services/provenance/args.h"
#include "services/templates/progress.h"

namespace kx::templates {

namespace {

std::string renderFailure(const std::string& status, const StderrTail& tail) {
  return ffmpegFailure("FFmpeg render failed", status, tail);
}

}  // namespace

ChildJob renderJob(FFmpegRun run) {
  return ChildJob{
      .argv = provenance::taggedCommandLine({run.ffmpegPath}, run.stagedArgs),
      .stop = run.stop,
      .onLine =
          [onFrame = std::move(run.onFrame)](std::string_view line) {
            // Lines without a frame number are passed over, and an unset onFrame is tested because
            // calling an empty std::function throws.
            if (auto frame = reportedFrame(line); frame && onFrame) onFrame(*frame);
          },
      .tailBytes = kFFmpegTailBytes,
      .startFailed = "start FFmpeg",
      .cancelled = kRenderCancelled,
      .failed = renderFailure,
  };
}

}  // namespace kx::templates
