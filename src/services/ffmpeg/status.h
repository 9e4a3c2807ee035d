#pragma once
// The status texts of the FFmpeg toolchain; the snapshot itself (FFmpegStatus) is the
// "ffmpeg:status" payload, declared with the other events in core.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/page_events.h"

namespace kx {

namespace ffmpeg {

// What the status says when detection outlives its limit during `phase`: the message
// and the error detail.
std::pair<std::string, std::string> timeoutTexts(std::chrono::nanoseconds limit, std::string_view phase);

}  // namespace ffmpeg
}  // namespace kx
