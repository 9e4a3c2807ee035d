#pragma once
// The words of a failed ffmpeg run: what was being done, then the last lines of its error
// stream that say something, never the progress reports or the input descriptions that a
// long run writes before it fails.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/stderr_tail.h"

namespace kx {

// How much of the error stream a run keeps for its failure message.
inline constexpr size_t kFFmpegTailBytes = 16u << 10;
// How many of its lines the message quotes.
inline constexpr size_t kFFmpegFailureLines = 4;

// The last kFFmpegFailureLines lines of `tail` that are not blank, indented (stream
// descriptions, "Last message repeated"), progress keys ("frame=…", "out_time_ms=…"),
// ffmpeg's "Input #0…"/"Output #0…"/"Stream mapping:"/"Press [q]…" announcements, or the
// "Conversion failed!" that closes every failure; oldest first, one per line.
std::string meaningfulLines(const StderrTail& tail);

// "<what>: <meaningfulLines>", or "<what>: <status>" when ffmpeg said nothing of use.
std::string ffmpegFailure(std::string_view what, std::string_view status, const StderrTail& tail);

}  // namespace kx
