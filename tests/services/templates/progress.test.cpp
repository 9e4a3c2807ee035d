/*
 * Checks that a frame counter is read from a line of ffmpeg output, and that a count and a total
 * become the JSON of a progress event.
 */
#include <gtest/gtest.h>

#include "services/templates/progress.h"

namespace kx::templates {
namespace {

TEST(ReportedFrame, ReadsTheFrameCounterOfAnyLine) {
  struct Case {
    std::string line;
    std::optional<int64_t> frame;
  };
  for (const auto& c : std::vector<Case>{
           {"frame=42", 42},
           {"frame=   7", 7},
           {"frame=\t 0", 0},
           {"frame=  121 fps=30 q=28.0 size=1kB", 121},
           {"drop_frames=0", std::nullopt},
           {"frame=", std::nullopt},
           {"frame=N/A", std::nullopt},
           {"frame=x frame=5", 5},  // the first counter with digits wins
           {"fps=0.00", std::nullopt},
           {"[libx264 @ 0x1] frame I:1 Avg QP:20", std::nullopt},
           {"frame=99999999999999999999999", std::numeric_limits<int64_t>::max()},
       }) {
    // No digits gives nullopt, which stays distinct from a real frame 0; a number too big for
    // int64_t is held at its maximum.
    EXPECT_EQ(reportedFrame(c.line), c.frame) << c.line;
  }
}

TEST(ProgressPayload, CapsAtOneWhenFFmpegCountsAFrameMore) {
  EXPECT_EQ(OrderedJson(progressPayload(45, 180)).dump(), R"({"stage":"rendering","progress":0.25,"rendered":45,"total":180})");
  // 181 / 180 is about 1.006, so progress is held at 1.0 while rendered keeps the raw count.
  EXPECT_EQ(OrderedJson(progressPayload(181, 180)).dump(), R"({"stage":"rendering","progress":1.0,"rendered":181,"total":180})");
}

}  // namespace
}  // namespace kx::templates
