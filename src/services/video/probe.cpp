// GetMediaInfo: ffprobe's JSON when ffprobe is known, ffmpeg's input description otherwise.

#include "core/ffmpeg_call.h"
#include "services/video/file_argument.h"
#include "services/video/service.h"

namespace kx {

using fileaccess::Lease;

namespace {

// Reading a file's header takes a fraction of a second; a pipe or a stalled mount that
// never answers must not hold the call (and the export probing for its length) for ever.
constexpr auto kProbeLimit = std::chrono::seconds(30);
// Far past any real file's JSON; one cut short fails to parse rather than passing for less.
constexpr size_t kMaxProbeBytes = 16u << 20;
// ffmpeg describes the input on its error stream, streams and tags first; the tail it is
// read from keeps a file's whole description.
constexpr size_t kMaxDescriptionBytes = 1u << 20;

std::chrono::steady_clock::time_point probeDeadline() { return std::chrono::steady_clock::now() + kProbeLimit; }

}  // namespace

Result<MediaInfo> VideoService::GetMediaInfo(const std::string& path) {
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
  FFmpegOutput run = TRY(callFFmpeg(FFmpegCall{
      .argv = {ffprobe, "-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", fileArgument(path)},
      .failed = "ffprobe failed",
      .deadline = probeDeadline(),
      .maxOut = kMaxProbeBytes,
  }));
  return parseProbeJson(run.out);
}

MediaInfo VideoService::probeWithFFmpeg(const std::string& ffmpeg, const std::string& path) {
  // ffmpeg ends with an error when given no output; the description is all we want.
  auto run = callFFmpeg(FFmpegCall{
      .argv = {ffmpeg, "-i", fileArgument(path)},
      .deadline = probeDeadline(),
      .tailBytes = kMaxDescriptionBytes,
      .anyExitStatus = true,
  });
  if (!run) return MediaInfo{};
  return parseFFmpegDescription(run->tail.text());
}

}  // namespace kx
