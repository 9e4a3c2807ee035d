#pragma once
// The two exports' ffmpeg argument lists and expected lengths, apart from any process:
// both lists are fixed word for word, so they are built by pure functions.

#include <optional>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/result.h"
#include "services/video/export_options.h"
#include "services/video/media_info.h"

namespace kx {

// `encoder` is the video encoder's arguments for the chosen quality (still-image tuning
// requested for this export).
Args imageToVideoArgs(const ImageVideoOpts& opts, const Args& encoder);
// Seconds of output for progress: 0 without probe, else the audio's duration or the
// trimmed span when the trim ends before it.
double imageToVideoDuration(const ImageVideoOpts& opts, const std::optional<MediaInfo>& audio);

// `encoder` without still-image tuning.
Args replaceAudioArgs(const ReplaceAudioOpts& opts, const Args& encoder);
// Seconds of output for progress: 0 without the video's probe, else the trimmed video's
// length, never past the "-t" cut.
double replaceAudioDuration(const ReplaceAudioOpts& opts, const std::optional<MediaInfo>& video);
// The "-t" value: the shorter of the two trimmed spans, 0 when neither bounds the output.
double replaceAudioLength(const ReplaceAudioOpts& opts);

// A picture under this many pixels on a side plays badly or not at all (a 1 x 1 image once
// became a 2 x 2 video, "exported").
inline constexpr int kMinExportSide = 64;

// Refuses an export whose picture (the preset's size, else the crop, else the source's)
// would be under kMinExportSide on a side, before any work.
Result<void> checkPictureSize(const ImageVideoOpts& opts, int sourceWidth, int sourceHeight);
Result<void> checkPictureSize(const ReplaceAudioOpts& opts, int sourceWidth, int sourceHeight);

// The list joined by single spaces, as the log line shows it.
std::string joinArgs(const Args& args);

}  // namespace kx
