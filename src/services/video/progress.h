#pragma once
// Reading ffmpeg's "-progress" lines into the "video:progress" events.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/page_events.h"

namespace kx {

// The microseconds after the first "out_time_ms=" in the line that is followed by a
// digit; nullopt when there is none (ffmpeg writes "N/A" before the first frame) or the
// number does not fit.
std::optional<std::uint64_t> outTimeMicros(std::string_view line);

// The running event for `micros` of output against an expected `totalDuration` seconds:
// 0 when the length is unknown, never above 99 until the final event.
VideoProgress runningProgress(std::uint64_t micros, double totalDuration);

// The final event: percent 100 and done, nothing else.
VideoProgress finalProgress();

}  // namespace kx
