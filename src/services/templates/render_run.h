#pragma once
// One ffmpeg run of a render: the staged argument list tagged with the provenance entry,
// the process bound to the render's cancel handle, progress read from its error stream,
// and the end of the stream kept as the transcript a failure reports.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/result.h"

namespace kx::templates {

struct FFmpegRun {
  std::string ffmpegPath;
  std::vector<std::string> stagedArgs;  // the export's list; its last element is the staged output
  std::stop_token stop;                 // the render's cancel handle
  std::function<void(int64_t frame)> onFrame;
};

// The argument vector (program first) that runs the staged list with the provenance tag.
std::vector<std::string> renderCommand(const std::string& ffmpegPath, const std::vector<std::string>& stagedArgs);

// How much of ffmpeg's error stream a failed render quotes: its last lines, where ffmpeg
// says what went wrong, not the hours of progress before them.
inline constexpr size_t kRenderTranscriptBytes = 16u << 10;

// Fails with "start FFmpeg: …", "render cancelled", or "FFmpeg render failed: <the last
// kRenderTranscriptBytes of the transcript trimmed, or the exit status when ffmpeg wrote
// nothing>".
Result<void> runRenderFFmpeg(const FFmpegRun& run);

}  // namespace kx::templates
