#pragma once
// What the page learns about a media file before an export, read from ffprobe's JSON or,
// without ffprobe, from the description ffmpeg prints for an input.

#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace kx {

struct MediaInfo {
  double duration = 0;  // seconds; 0 when unknown
  int width = 0;        // of the last video stream
  int height = 0;
  bool hasAudio = false;
  bool hasVideo = false;
  std::string format;  // always empty
  bool audioOnly = false;
  KX_JSON_RECORD(MediaInfo, duration, width, height, hasAudio, hasVideo, format, audioOnly)
};

// The answer of "ffprobe -print_format json -show_format -show_streams". The container's
// duration wins; without one the first audio stream's counts.
Result<MediaInfo> parseProbeJson(std::string_view text);

// What "ffmpeg -i file" prints: "Duration: h:m:s.cc", the picture size on the first
// "Stream ... Video:" line, "Audio:" anywhere. Text it cannot read gives zero values.
MediaInfo parseFFmpegDescription(std::string_view text);

// A decimal number written as a whole text ("12.5"); 0 when it is not one ("N/A").
double parseSeconds(std::string_view text);

}  // namespace kx
