// ReplaceVideoAudio: a video's picture under another file's sound.

#include "core/log.h"
#include "services/video/export_args.h"
#include "services/video/service.h"

namespace kx {

Result<std::string> VideoService::ReplaceVideoAudio(const ReplaceAudioOpts& opts) {
  std::stop_token cancelled = beginExportCall();
  fileaccess::Lease lease(TRY(files_.Acquire({opts.videoPath, opts.audioPath, opts.outputPath})));
  TRY_VOID(requireFFmpegForExport());
  auto video = probeQuietly(opts.videoPath);
  // A video that cannot be probed is left for ffmpeg to refuse in its own words.
  if (video && video->width > 0 && video->height > 0) TRY_VOID(checkPictureSize(opts, video->width, video->height));
  double expected = replaceAudioDuration(opts, video);
  Args args = replaceAudioArgs(opts, ffmpeg_->EncoderArgs(opts.quality, false));
  log::linef("[Video] Replacing audio: ffmpeg {}", joinArgs(args));
  return runFFmpeg(args, expected, cancelled);
}

}  // namespace kx
