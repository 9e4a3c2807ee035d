/*
 * Checks three steps around an ffmpeg export as plain values, without starting ffmpeg. A progress
 * line is read for its position in microseconds, the position and the total length become a
 * percentage and JSON, and the command line is assembled around the caller's arguments. The field
 * `out_time_ms` counts microseconds in spite of its name, so 1500000 is 1.5 seconds throughout.
 */
#include <gtest/gtest.h>

#include "services/video/job.h"
#include "services/video/progress.h"

namespace kx {
namespace {

TEST(VideoProgress, OutTimeFoundAnywhereInTheLine) {
  struct Case {
    const char* line;
    std::optional<std::uint64_t> micros;
  };
  for (auto c : std::initializer_list<Case>{
           {"out_time_ms=1500000", 1'500'000},
           {"  x out_time_ms=42 trailing", 42},
           {"out_time_ms=N/A", std::nullopt},
           {"out_time_ms=N/A out_time_ms=7", 7},  // the first occurrence with digits
           {"out_time_us=1500000", std::nullopt},
           {"out_time=00:00:01.500000", std::nullopt},
           {"out_time_ms=-5", std::nullopt},
           {"out_time_ms=", std::nullopt},
           {"out_time_ms=99999999999999999999999", std::nullopt},  // does not fit
           {"frame=10", std::nullopt},
       }) {
    EXPECT_EQ(outTimeMicros(c.line), c.micros) << c.line;
  }
}

TEST(VideoProgress, PercentCappedAndZeroWithoutLength) {
  struct Case {
    std::uint64_t micros;
    double total, percent;
  };
  // 1.5 s of 3 s is 50 and 2.97 s is exactly 99. 9 s of 3 s would be 300 but is held at 99, so 100
  // is left to finalProgress. A zero or negative total gives 0.
  for (auto c : std::initializer_list<Case>{
           {1'500'000, 3, 50}, {0, 3, 0}, {2'000'000, 0, 0}, {2'000'000, -1, 0}, {9'000'000, 3, 99}, {2'970'000, 3, 99},
       }) {
    auto progress = runningProgress(c.micros, c.total);
    EXPECT_DOUBLE_EQ(progress.percent, c.percent) << c.micros << "/" << c.total;
    // The time itself is not capped: 9'000'000 reads as 9 s even though the total is 3.
    EXPECT_DOUBLE_EQ(progress.currentTime.value(), static_cast<double>(c.micros) / 1e6);
    EXPECT_EQ(progress.totalTime, c.total);
    EXPECT_FALSE(progress.done);
  }
  // The JSON is compared as text, so key order and number format count: a running percent prints
  // as 50.0, the final one as 100 with both times left out.
  EXPECT_EQ(dumpJson(OrderedJson(runningProgress(1'500'000, 3))),
            R"({"percent":50.0,"currentTime":1.5,"totalTime":3.0,"done":false})");
  EXPECT_EQ(dumpJson(OrderedJson(finalProgress())), R"({"percent":100,"done":true})");
}

TEST(ExportCommandLine, ProgressFirstMetadataBeforeTheOutput) {
  // ffmpeg applies output options to the next output file named, so the metadata has to come just
  // before the last argument.
  EXPECT_EQ(exportCommandLine("/usr/bin/ffmpeg", {"-i", "/s/source-1.mp3", "-y", "/s/out.mp4"}),
            (std::vector<std::string>{
                "/usr/bin/ffmpeg", "-hide_banner", "-progress", "pipe:2", "-nostats", "-i", "/s/source-1.mp3", "-y", "-movflags",
                "+use_metadata_tags", "-metadata",
                "kadrilux_provenance=Kadrilux transformed media; unsigned processing record and exact inputs in "
                "adjacent .provenance files; AI origin and credential status in manifest",
                "/s/out.mp4"}));
}

}  // namespace
}  // namespace kx
