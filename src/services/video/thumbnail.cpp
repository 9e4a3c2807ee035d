// GetVideoThumbnail: one JPEG frame in the private temporary folder, served by the route.

#include <fmt/format.h>

#include "core/files.h"
#include "core/process.h"
#include "services/video/file_argument.h"
#include "services/video/handoff_rules.h"
#include "services/video/video_service.h"

namespace kx {

Result<std::string> VideoService::GetVideoThumbnail(std::string path, double seconds) {
  fileaccess::Lease lease(TRY(files_.Acquire({path})));
  std::string ffmpeg = ffmpeg_->FFmpegPath();
  if (ffmpeg.empty()) return fail("ffmpeg not available");
  // ffmpeg writes with -y, so the folder must be one nobody else can plant a link in.
  std::string output = TRY(privateTempDir()) + "/kadrilux_thumb_" + baseName(path) + ".jpg";
  auto run = TRY(runProcess(ProcessSpec{
      .argv = {ffmpeg, "-ss", fmt::format("{:.3f}", seconds), "-i", fileArgument(path), "-vframes", "1", "-q:v",
               "2", "-y", output},
      // One frame after a seek: seconds even for a long-GOP 4K file, never a minute.
      .deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1),
      .mergeStderr = true,
  }));
  if (auto status = run.status(); !status) {
    return failf("thumbnail extraction failed: {}: {}", run.out, status.error().message);
  }
  AllowFile(output);
  return output;
}

}  // namespace kx
