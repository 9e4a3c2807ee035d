// The services' progress events read into one form, the line drawn from it, and the
// JSON lines written for scripts.

#include <gtest/gtest.h>

#include <cstdio>

#include "render/progress_view.h"

namespace kx::render {
namespace {

using namespace std::chrono_literals;

TEST(RenderProgress, ReadsBothServicesEventsAndNothingElse) {
  // Template events carry a "progress" from 0 to 1, which is the fraction as it stands.
  auto frames = progressFromEvent("template:progress", {{"stage", "rendering"}, {"progress", 0.25}, {"rendered", 30}, {"total", 120}});
  ASSERT_TRUE(frames);
  EXPECT_DOUBLE_EQ(frames->fraction, 0.25);
  EXPECT_EQ(frames->frames, 30);
  EXPECT_EQ(frames->totalFrames, 120);

  // Video events count in percent, so 40.0 has to come out as 0.4; they have no frame counts, and
  // the frames field stays empty.
  auto seconds = progressFromEvent("video:progress", {{"percent", 40.0}, {"currentTime", 4.0}, {"totalTime", 10.0}, {"done", false}});
  ASSERT_TRUE(seconds);
  EXPECT_DOUBLE_EQ(seconds->fraction, 0.4);
  EXPECT_EQ(seconds->seconds, 4.0);
  EXPECT_FALSE(seconds->frames);

  auto final = progressFromEvent("video:progress", {{"percent", 100}, {"done", true}});
  ASSERT_TRUE(final);
  EXPECT_DOUBLE_EQ(final->fraction, 1.0);
  EXPECT_FALSE(progressFromEvent("template:done", {{"output", "/o.mp4"}}));
  EXPECT_FALSE(progressFromEvent("ffmpeg:status", {{"state", "ready"}}));
}

TEST(RenderProgress, EtaAtAConstantRate) {
  // At fraction 0 there is no rate to extrapolate from, so the result is empty rather than a
  // division by zero.
  EXPECT_FALSE(etaSeconds(0, 5s));
  // A quarter done in 10 s means 40 s in all, which leaves 30 s.
  EXPECT_DOUBLE_EQ(*etaSeconds(0.25, 10s), 30.0);
  EXPECT_DOUBLE_EQ(*etaSeconds(1.0, 10s), 0.0);
}

TEST(RenderProgress, LineShowsBarPercentFramesAndEta) {
  JobProgress p{.fraction = 0.5, .frames = 60, .totalFrames = 120};
  EXPECT_EQ(progressLine(p, 75.0, 10), "[#####.....]  50.0%  frames 60/120  ETA 1:15");
  JobProgress s{.fraction = 0.1, .seconds = 1.0, .totalSeconds = 10.0};
  // A tenth of 4 cells is 0.4 of a cell, which draws no mark; an unknown ETA shows as dashes.
  EXPECT_EQ(progressLine(s, std::nullopt, 4), "[....]  10.0%  1.0/10.0 s  ETA --:--");
  // 3725 s is 1 h, 2 min and 5 s. With neither frames nor seconds, the middle part of the line
  // drops out.
  EXPECT_EQ(progressLine(JobProgress{.fraction = 1}, 3725.0, 2), "[##] 100.0%  ETA 1:02:05");
}

TEST(RenderProgress, JsonLinesAreOneObjectPerEvent) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  auto view = makeJsonLinesView(out);
  view->started("a.json");
  view->progressed("a.json", JobProgress{.fraction = 0.5, .frames = 1, .totalFrames = 2});
  view->failed("b.json", "no \"picture\"");
  view->succeeded("a.json", "/o/a.mp4");
  // The same stream is written and then read, and C requires a repositioning between the two.
  std::rewind(out);
  std::vector<Json> lines;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, out)) lines.push_back(Json::parse(buffer));
  std::fclose(out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (Json{{"event", "start"}, {"job", "a.json"}}));
  EXPECT_EQ(lines[1]["event"], "progress");
  EXPECT_EQ(lines[1]["percent"], 50.0);
  EXPECT_EQ(lines[1]["frames"], 1);
  // The ETA depends on the time elapsed since the start, so only its type can be checked.
  EXPECT_TRUE(lines[1]["etaSeconds"].is_number());
  EXPECT_EQ(lines[2], (Json{{"event", "failed"}, {"job", "b.json"}, {"error", "no \"picture\""}}));
  EXPECT_EQ(lines[3], (Json{{"event", "done"}, {"job", "a.json"}, {"output", "/o/a.mp4"}}));
}

}  // namespace
}  // namespace kx::render
