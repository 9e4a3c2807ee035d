#include "services/video/export_args.h"

#include <algorithm>

#include <fmt/format.h>

namespace kx {
namespace {

std::string threeDecimals(double seconds) { return fmt::format("{:.3f}", seconds); }

// Crop when both sides are set, scale to a preset's size when one is given (Lanczos keeps
// the detail a platform's size asks for), then pad to even sides: H.264 in 4:2:0 needs them.
template <typename Opts>
std::string videoFilter(const Opts& o) {
  std::string chain;
  if (o.cropW >= 1 && o.cropH >= 1) chain = fmt::format("crop={}:{}:{}:{},", o.cropW, o.cropH, o.cropX, o.cropY);
  if (o.outputWidth >= 1 && o.outputHeight >= 1) {
    chain += fmt::format("scale={}:{}:flags=lanczos,", o.outputWidth, o.outputHeight);
  }
  return chain + "pad=ceil(iw/2)*2:ceil(ih/2)*2";
}

template <typename Opts>
Result<void> checkOutputSide(const Opts& o, int sourceWidth, int sourceHeight) {
  int width = sourceWidth, height = sourceHeight;
  if (o.cropW >= 1 && o.cropH >= 1) width = o.cropW, height = o.cropH;
  if (o.outputWidth >= 1 && o.outputHeight >= 1) width = o.outputWidth, height = o.outputHeight;
  if (width >= kMinExportSide && height >= kMinExportSide) return {};
  return failf("the video would be {} x {} pixels, too small to play well: choose a picture or a crop of at least {} "
               "pixels on each side",
               width, height, kMinExportSide);
}

const Args kAudioEncoding{"-c:a", "aac", "-ac", "2", "-b:a", "320k", "-ar", "44100"};

std::string volumeFilter(double volume) { return fmt::format("volume={:.2f}", std::max(volume, 0.0)); }

// A start at or below zero trims nothing ("-ss" is left out), so it must not lengthen a
// span either.
double trimStart(double start) { return std::max(start, 0.0); }

}  // namespace

Result<void> checkPictureSize(const ImageVideoOpts& o, int sourceWidth, int sourceHeight) {
  return checkOutputSide(o, sourceWidth, sourceHeight);
}

Result<void> checkPictureSize(const ReplaceAudioOpts& o, int sourceWidth, int sourceHeight) {
  return checkOutputSide(o, sourceWidth, sourceHeight);
}

Args imageToVideoArgs(const ImageVideoOpts& o, const Args& encoder) {
  Args args;
  if (o.audioStart > 0) append(args, {"-ss", threeDecimals(o.audioStart)});
  // The still is read as one file whatever its name: ffmpeg's default reader takes a name
  // with "%d" in it (the output's name is part of the staged copy's path) for a numbered
  // sequence and finds nothing.
  append(args, {"-i", o.audioPath, "-loop", "1", "-f", "image2pipe", "-i", o.imagePath, "-f", "mp4"});
  append(args, {"-vf", videoFilter(o)});
  append(args, {"-filter:a", volumeFilter(o.volume)});
  if (double span = o.audioEnd - trimStart(o.audioStart); o.audioEnd > 0 && span > 0) {
    append(args, {"-t", threeDecimals(span)});
  }
  append(args, encoder);
  append(args, kAudioEncoding);
  append(args, {"-movflags", "faststart", "-shortest", "-y", o.outputPath});
  return args;
}

double imageToVideoDuration(const ImageVideoOpts& o, const std::optional<MediaInfo>& audio) {
  if (!audio) return 0;
  if (o.audioEnd > 0 && o.audioEnd < audio->duration) return o.audioEnd - trimStart(o.audioStart);
  return audio->duration;
}

double replaceAudioLength(const ReplaceAudioOpts& o) {
  double audioSpan = std::max(o.audioEnd > 0 ? o.audioEnd - trimStart(o.audioStart) : 0, 0.0);
  double videoSpan = o.videoEnd - trimStart(o.videoStart);
  if (o.videoEnd > 0 && videoSpan > 0 && (audioSpan == 0 || videoSpan < audioSpan)) return videoSpan;
  return audioSpan;
}

Args replaceAudioArgs(const ReplaceAudioOpts& o, const Args& encoder) {
  Args args;
  if (o.videoStart > 0) append(args, {"-ss", threeDecimals(o.videoStart)});
  append(args, {"-i", o.videoPath});
  if (o.audioStart > 0) append(args, {"-ss", threeDecimals(o.audioStart)});
  append(args, {"-i", o.audioPath, "-map", "0:v:0", "-map", "1:a:0"});
  append(args, {"-vf", videoFilter(o)});
  append(args, encoder);
  append(args, {"-filter:a", volumeFilter(o.volume)});
  append(args, kAudioEncoding);
  if (double length = replaceAudioLength(o); length > 0) append(args, {"-t", threeDecimals(length)});
  append(args, {"-movflags", "faststart", "-shortest", "-y", o.outputPath});
  return args;
}

double replaceAudioDuration(const ReplaceAudioOpts& o, const std::optional<MediaInfo>& video) {
  if (!video) return 0;
  double length = video->duration - trimStart(o.videoStart);
  if (o.videoEnd > 0 && o.videoEnd < video->duration) length = o.videoEnd - trimStart(o.videoStart);
  // "-t" cuts the output to the shorter trimmed span, whichever stream that is.
  if (double cut = replaceAudioLength(o); cut > 0) length = std::min(length, cut);
  return length;
}

std::string joinArgs(const Args& args) { return fmt::format("{}", fmt::join(args, " ")); }

}  // namespace kx
