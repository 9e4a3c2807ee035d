#pragma once
// What a render's ffmpeg run is: the staged argument list tagged with the provenance entry,
// the process bound to the render's cancel handle, progress read from its error stream,
// and the words a failure or a cancellation is reported in.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/child_job.h"

namespace kx::templates {

inline constexpr const char* kRenderCancelled = "render cancelled";

struct FFmpegRun {
  std::string ffmpegPath;
  std::vector<std::string> stagedArgs;  // the export's list; its last element is the staged output
  std::stop_token stop;                 // the render's cancel handle
  std::function<void(int64_t frame)> onFrame;
};

// The job fails with "start FFmpeg: …", "render cancelled", or "FFmpeg render failed: <the
// last lines of the transcript that say something (core/ffmpeg_failure), or the exit status
// when there are none>".
ChildJob renderJob(FFmpegRun run);

}  // namespace kx::templates
