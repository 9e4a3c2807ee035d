// GetVideoThumbnail: one JPEG frame in the private temporary folder, served by the route.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/files.h"
#include "core/process.h"
#include "core/sha256.h"
#include "services/video/file_argument.h"
#include "services/video/video_service.h"

namespace kx {

Result<std::string> VideoService::GetVideoThumbnail(std::string path, double seconds) {
  fileaccess::Lease lease(TRY(files_.Acquire({path})));
  std::string ffmpeg = ffmpeg_->FFmpegPath();
  if (ffmpeg.empty()) return fail("ffmpeg not available");
  // ffmpeg writes with -y, so the folder must be one nobody else can plant a link in. The
  // name comes from the whole path: two folders' clip.mp4 must not share a thumbnail.
  std::string output = TRY(privateTempDir()) + "/kadrilux_thumb_" + sha256Hex(absoluteClean(path)) + ".jpg";
  // Whatever an earlier call left there must not pass for this call's picture.
  if (::unlink(output.c_str()) != 0 && errno != ENOENT) return std::unexpected(fileError("remove", output, errno));
  auto run = TRY(runProcess(ProcessSpec{
      // "-update" 1: the output is one picture at this very name, never a numbered
      // sequence, whatever '%' the folder holds.
      .argv = {ffmpeg, "-ss", fmt::format("{:.3f}", seconds), "-i", fileArgument(path), "-vframes", "1", "-q:v",
               "2", "-update", "1", "-y", output},
      // One frame after a seek: seconds even for a long-GOP 4K file, never a minute.
      .deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1),
      .mergeStderr = true,
  }));
  if (auto status = run.status(); !status) {
    return failf("thumbnail extraction failed: {}: {}", run.out, status.error().message);
  }
  // A time past the end makes ffmpeg succeed without writing a picture.
  struct stat st {};
  if (::stat(output.c_str(), &st) != 0 || st.st_size == 0) {
    return failf("thumbnail extraction failed: {}: no frame at {:.3f} s", run.out, seconds);
  }
  AllowFile(output);
  return output;
}

}  // namespace kx
