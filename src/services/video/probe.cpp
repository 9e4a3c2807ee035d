// GetMediaInfo: ffprobe's JSON when ffprobe is known, ffmpeg's input description otherwise.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Why a file cannot be read, in the words a creator uses, found before any program is
// asked; the page shows them after "Failed to load ... file:".
Result<void> readableFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return fail(ErrorCode::notFound, "the file is no longer there");
    return failf(ErrorCode::invalidInput, "the file cannot be read ({})", std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) return fail(ErrorCode::invalidInput, "it is a folder, not a file");
  if (::access(path.c_str(), R_OK) != 0) {
    return failf(ErrorCode::invalidInput, "the file cannot be read ({})", std::strerror(errno));
  }
  return {};
}

}  // namespace

Result<MediaInfo> VideoService::GetMediaInfo(const std::string& path) {
  Lease lease(TRY(files_.Acquire({path})));
  TRY_VOID(readableFile(path));
  std::string ffprobe = ffmpeg_->FFprobePath();
  if (ffprobe.empty()) {
    std::string ffmpeg = ffmpeg_->FFmpegPath();
    if (ffmpeg.empty()) return fail(ErrorCode::unavailable, "ffmpeg not available");
    return probeWithFFmpeg(ffmpeg, path);
  }
  return probeReadable(ffprobe, path);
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

Result<MediaInfo> VideoService::probeReadable(const std::string& ffprobe, const std::string& path) {
  auto info = probeWithFFprobe(ffprobe, path);
  if (info || info.error().code != ErrorCode::other) return info;
  return failf(ErrorCode::invalidInput, "it is not a picture, sound or video FFmpeg can read ({})",
               info.error().message);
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
