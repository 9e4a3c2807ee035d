/*
 * Feeds made-up error output into a StderrTail line by line and compares the message ffmpegFailure
 * builds from it: the caller's words, a colon, then the telling lines or, if there are none, the
 * status.
 */
#include <gtest/gtest.h>

#include "core/ffmpeg_failure.h"

namespace kx {
namespace {

// What a failed run's message quotes: the lines that say what went wrong, never the
// progress a long run reports or the description of its inputs before it.
TEST(FFmpegFailure, QuotesTheLastLinesThatSaySomething) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string message;
  };
  // In the last case five lines say something and four is the most that is quoted, so the oldest,
  // ending in "one", falls out; the speed and repeat lines are skipped without using up a place.
  const Case cases[] = {
      {"nothing said: the status", {}, "FFmpeg render failed: exit status 1"},
      {"only progress and blanks: the status",
       {"frame=12", "out_time_ms=400000", "progress=continue", "", "   "},
       "FFmpeg render failed: exit status 1"},
      {"the reason, without what came before it",
       {"Input #0, png_pipe, from '/s/source-1.png':", "  Duration: N/A, bitrate: N/A",
        "  Stream #0:0: Video: png, rgba(pc), 400x300, 25 fps", "Stream mapping:",
        "  Stream #0:0 (png) -> overlay", "Press [q] to stop, [?] for help", "frame=    3 fps=0.0 q=-0.0 size=N/A",
        "/s/source-2.wav: Invalid data found when processing input", "Conversion failed!"},
       "FFmpeg render failed: /s/source-2.wav: Invalid data found when processing input"},
      {"the last four, oldest first",
       {"[libx264 @ 0x1] one", "[libx264 @ 0x1] two", "[libx264 @ 0x1] three", "speed=1.2x",
        "Error closing file out.mp4: No space left on device", "    Last message repeated 3 times",
        "[aac @ 0x2] Qavg: 120.5"},
       "FFmpeg render failed: [libx264 @ 0x1] two\n[libx264 @ 0x1] three\n"
       "Error closing file out.mp4: No space left on device\n[aac @ 0x2] Qavg: 120.5"},
  };
  for (const auto& c : cases) {
    // A fresh tail for each case, so no lines carry over into the next message.
    StderrTail tail(kFFmpegTailBytes);
    for (const auto& line : c.lines) tail.add(line);
    EXPECT_EQ(ffmpegFailure("FFmpeg render failed", "exit status 1", tail), c.message) << c.what;
  }
}

}  // namespace
}  // namespace kx
