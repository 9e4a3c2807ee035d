// GetVideoScrubStrip: one ffmpeg run over the whole video, its frames sampled, scaled and
// tiled into one JPEG in the private temporary folder, served by the route.

#include "services/video/scrub_strip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fmt/format.h>

#include "core/ffmpeg_call.h"
#include "core/files.h"
#include "core/sha256.h"
#include "services/video/file_argument.h"
#include "services/video/service.h"

namespace kx {

namespace {

constexpr int kMaxPictures = 240;
constexpr int kColumns = 16;
constexpr double kFinestInterval = 0.25;
// Pictures fit a box this size: enough for a preview a few hundred pixels wide.
constexpr int kPictureBox = 240;
// Past two minutes of 1080p, decoding every frame takes longer than a user waits for a
// strip: only the key frames are decoded and the steps between them repeat a picture.
constexpr double kFullDecodeLimit = 1920.0 * 1080.0 * 120.0;

}  // namespace

ScrubStripLayout scrubStripLayout(double duration) {
  if (!(duration > 0) || !std::isfinite(duration)) return {};
  ScrubStripLayout layout;
  layout.interval = std::max(kFinestInterval, duration / kMaxPictures);
  layout.count = std::clamp(static_cast<int>(std::ceil(duration / layout.interval - 1e-9)), 1, kMaxPictures);
  layout.columns = std::min(layout.count, kColumns);
  layout.rows = (layout.count + layout.columns - 1) / layout.columns;
  return layout;
}

Result<ScrubStrip> VideoService::GetVideoScrubStrip(const std::string& path) {
  fileaccess::Lease lease(TRY(files_.Acquire({path})));
  std::string ffmpeg = ffmpeg_->FFmpegPath();
  if (ffmpeg.empty()) return fail(ErrorCode::unavailable, "ffmpeg not available");
  // ffmpeg writes with -y, so the folder must be one nobody else can plant a link in; the
  // name comes from the whole path, and an earlier strip must not pass for this one.
  std::string output = TRY(privateTempDir()) + "/kadrilux_strip_" + sha256Hex(absoluteClean(path)) + ".jpg";
  if (::unlink(output.c_str()) != 0 && errno != ENOENT) return std::unexpected(fileError("remove", output, errno));
  MediaInfo info = TRY(GetMediaInfo(path));
  if (!(info.width > 0 && info.height > 0)) return fail("scrub strip failed: no picture in the file");
  ScrubStripLayout layout = scrubStripLayout(info.duration);
  if (layout.count == 0) return fail("scrub strip failed: the video's length is unknown");

  std::vector<std::string> argv = {ffmpeg, "-nostdin", "-v", "error"};
  if (double(info.width) * info.height * info.duration > kFullDecodeLimit) {
    argv.insert(argv.end(), {"-skip_frame", "nokey"});
  }
  std::string filter = fmt::format(
      "fps={:.6f},scale={}:{}:force_original_aspect_ratio=decrease:force_divisible_by=2:flags=fast_bilinear,"
      "tile={}x{}",
      1.0 / layout.interval, kPictureBox, kPictureBox, layout.columns, layout.rows);
  argv.insert(argv.end(), {"-i", fileArgument(path), "-an", "-sn", "-dn", "-vf", filter, "-frames:v", "1", "-q:v",
                           "4", "-update", "1", "-y", output});
  TRY_VOID(callFFmpeg(FFmpegCall{
      .argv = std::move(argv),
      .failed = "scrub strip failed",
      .deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3),
  }));
  struct stat st {};
  if (::stat(output.c_str(), &st) != 0 || st.st_size == 0) return fail("scrub strip failed: no frame");
  AllowFile(output);
  return ScrubStrip{.path = output,
                    .count = layout.count,
                    .interval = layout.interval,
                    .columns = layout.columns,
                    .rows = layout.rows};
}

}  // namespace kx
