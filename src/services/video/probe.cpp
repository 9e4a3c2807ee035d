// GetMediaInfo: ffprobe's JSON when ffprobe is known, ffmpeg's input description otherwise.

#include "core/process.h"
#include "services/video/file_argument.h"
#include "services/video/service.h"

namespace kx {

using fileaccess::Lease;

namespace {

// Reading a file's header takes a fraction of a second; a pipe or a stalled mount that
// never answers must not hold the call (and the export probing for its length) for ever.
constexpr auto kProbeLimit = std::chrono::seconds(30);

std::chrono::steady_clock::time_point probeDeadline() { return std::chrono::steady_clock::now() + kProbeLimit; }

}  // namespace

Result<MediaInfo> VideoService::GetMediaInfo(std::string path) {
  Lease lease(TRY(files_.Acquire({path})));
  std::string ffprobe = ffmpeg_->FFprobePath();
  if (ffprobe.empty()) {
    std::string ffmpeg = ffmpeg_->FFmpegPath();
    if (ffmpeg.empty()) return fail(ErrorCode::unavailable, "ffmpeg not available");
    return probeWithFFmpeg(ffmpeg, path);
  }
  return probeWithFFprobe(ffprobe, path);
}

Result<MediaInfo> VideoService::probeWithFFprobe(const std::string& ffprobe, const std::string& path) {
  ProcessResult run = TRY_WITH(runProcess(ProcessSpec{.argv = {ffprobe, "-hide_banner", "-v", "quiet", "-print_format",
                                                                "json", "-show_format", "-show_streams", fileArgument(path)},
                                                       .deadline = probeDeadline()}),
                               "ffprobe failed");
  TRY_WITH(run.status(), "ffprobe failed");
  return parseProbeJson(run.out);
}

MediaInfo VideoService::probeWithFFmpeg(const std::string& ffmpeg, const std::string& path) {
  // ffmpeg ends with an error when given no output; the description is all we want.
  auto run = runProcess(ProcessSpec{
      .argv = {ffmpeg, "-hide_banner", "-i", fileArgument(path)}, .deadline = probeDeadline(), .mergeStderr = true});
  if (!run) return MediaInfo{};
  return parseFFmpegDescription(run->out);
}

}  // namespace kx
