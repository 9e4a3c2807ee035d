// GetVideoThumbnail: one JPEG frame in the private temporary folder, served by the route.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "core/ffmpeg_call.h"
#include "core/files.h"
#include "core/sha256.h"
#include "services/video/file_argument.h"
#include "services/video/service.h"

namespace kx {
namespace {

// How far before the moment the frame shown at it may start: longer than a frame lasts at
// any rate a clip plays at.
constexpr double kThumbnailWindow = 1.0;

}  // namespace

Result<std::string> VideoService::GetVideoThumbnail(const std::string& path, double seconds) {
  fileaccess::Lease lease(TRY(files_.Acquire({path})));
  std::string ffmpeg = ffmpeg_->FFmpegPath();
  if (ffmpeg.empty()) return fail(ErrorCode::unavailable, "ffmpeg not available");
  // ffmpeg writes with -y, so the folder must be one nobody else can plant a link in. The
  // name comes from the whole path: two folders' clip.mp4 must not share a thumbnail.
  std::string output = TRY(privateTempDir()) + "/kadrilux_thumb_" + sha256Hex(absoluteClean(path)) + ".jpg";
  // Whatever an earlier call left there must not pass for this call's picture.
  if (::unlink(output.c_str()) != 0 && errno != ENOENT) return std::unexpected(fileError("remove", output, errno));
  // The picture shown at that moment is the last frame at or before it. A seek lands on
  // the first frame at or after it, which does not exist a moment before the end (2.99 s of
  // a 3 s clip at 30 fps) and is the next frame anywhere else; so the run decodes the
  // second up to the moment and "-update" 1 leaves the last frame written at the one name
  // (never a numbered sequence, whatever '%' the folder holds). The cut is a filter, on the
  // frames' own times: "-t" cuts on times already rounded to the output's frame rate, where
  // a frame just after the moment can land before the cut and be written last.
  const double from = std::max(0.0, seconds - kThumbnailWindow);
  TRY_VOID(callFFmpeg(FFmpegCall{
      .argv = {ffmpeg, "-nostdin", "-v", "error", "-ss", fmt::format("{:.3f}", from), "-i",
               fileArgument(path), "-an", "-sn", "-dn", "-vf", fmt::format("trim=end={:.3f}", seconds - from + 0.001),
               "-fps_mode", "passthrough", "-q:v", "2", "-update", "1", "-y", output},
      .failed = "thumbnail extraction failed",
      // One second of frames after a seek: seconds even for a long-GOP 4K file, never a minute.
      .deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1),
  }));
  // A time past the end makes ffmpeg succeed without writing a picture.
  struct stat st {};
  if (::stat(output.c_str(), &st) != 0 || st.st_size == 0) {
    return failf("thumbnail extraction failed: no frame at or before {:.3f} s", seconds);
  }
  AllowFile(output);
  return output;
}

}  // namespace kx
