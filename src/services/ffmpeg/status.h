#pragma once
// The readiness snapshot of the FFmpeg toolchain the page receives ("ffmpeg:status").

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace kx {

struct FFmpegStatus {
  bool available = false;
  std::string ffmpegPath, ffprobePath, state, phase, message;
  int percent = 0;
  std::string error;
  std::vector<std::string> searched, warnings;
  static constexpr JsonRecordRules kJsonRules{.nullWhenEmpty = "searched warnings"};
  KX_JSON_RECORD(FFmpegStatus, available, ffmpegPath, ffprobePath, state, phase, message, percent, error, searched,
                 warnings)
};

namespace ffmpeg {

// What the status says when detection outlives its limit during `phase`: the message
// and the error detail.
std::pair<std::string, std::string> timeoutTexts(std::chrono::nanoseconds limit, std::string_view phase);

}  // namespace ffmpeg
}  // namespace kx
