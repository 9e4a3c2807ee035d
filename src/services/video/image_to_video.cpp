// MakeVideoFromImage: a still image shown for the length of an audio track.

#include "core/log.h"
#include "core/text.h"
#include "services/video/export_args.h"
#include "services/video/service.h"

namespace kx {

Result<std::string> VideoService::MakeVideoFromImage(const ImageVideoOpts& opts) {
  std::stop_token cancelled = beginExportCall();
  fileaccess::Lease lease(TRY(files_.Acquire({opts.imagePath, opts.audioPath, opts.outputPath})));
  TRY_VOID(requireFFmpegForExport());
  // ffmpeg loops forever on a looped input it cannot decode, holding the job slot; a file
  // that is not a picture is refused before it gets there.
  // ffprobe names a "png" stream of size 0 × 0 for any file ending in ".png".
  auto image = GetMediaInfo(opts.imagePath);
  if (!image || image->width < 1 || image->height < 1) {
    return failf("cannot read image {}: {}", quote(opts.imagePath), image ? "no picture found" : image.error().message);
  }
  TRY_VOID(checkPictureSize(opts, image->width, image->height));
  double expected = imageToVideoDuration(opts, probeQuietly(opts.audioPath));
  Args args = imageToVideoArgs(opts, ffmpeg_->EncoderArgs(opts.quality, true));
  log::linef("[Video] Creating video from image: ffmpeg {}", joinArgs(args));
  return runFFmpeg(args, expected, cancelled);
}

}  // namespace kx
