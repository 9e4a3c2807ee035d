// The waveform visualizer's shape as the page's preview has it: the analysis window, the
// smoothing, how far a bar reaches, which pixel belongs to which bar, and the files the
// render reads them from.

#include <gtest/gtest.h>

#include <cmath>

#include "services/templates/frequency_bars.h"
#include "support/file_io.h"
#include "support/png_decode.h"
#include "support/temp_dir.h"

namespace kx::templates {
namespace {

TEST(SpectrumShape, WindowAndSmoothingFollowThePageAnalyser) {
  for (auto [bars, window] : std::vector<std::pair<int, int>>{{16, 32}, {64, 128}, {72, 256}, {256, 512}}) {
    EXPECT_EQ(analysisWindow(bars), window) << bars;
  }
  struct Case {
    double smoothing;
    int fps, frames;
  };
  for (auto c : std::vector<Case>{{0.1, 30, 1}, {0.7, 30, 2}, {0.95, 30, 10}, {0.95, 60, 20}}) {
    EXPECT_EQ(averagingFrames(c.smoothing, c.fps), c.frames) << c.smoothing << " at " << c.fps;
  }
}

TEST(SpectrumShape, ReachIsThePreviewsPercentages) {
  struct Case {
    bool circle;
    double level, amplitude, reach;
  };
  for (auto c : std::vector<Case>{{false, 0, 2.5, 0.05 + 0.025 * 2.5 * 0.75},
                                  {false, 0.4, 2.5, 0.8},
                                  {false, 1, 2.5, 1.0},
                                  {true, 0, 1, 0.10 + 0.025 * 0.32},
                                  {true, 0.5, 1, 0.26},
                                  {true, 1, 6, kLongestSpoke}}) {
    EXPECT_NEAR(barReach(c.circle, c.level, c.amplitude), c.reach, 1e-9) << c.circle << " " << c.level;
  }
}

TEST(SpectrumShape, PixelsBelongToTheBarTheyLieIn) {
  // 16 bars in 320 pixels: a 6.4-pixel margin, 19.2-pixel slots, bars in their middle 80%.
  const SpectrumShape bars{.circle = false, .width = 320, .height = 100, .barCount = 16};
  // 64 spokes round the centre of a 1000-pixel square, 7 pixels wide.
  const SpectrumShape spokes{.circle = true, .width = 1000, .height = 1000, .barCount = 64};
  struct Case {
    const SpectrumShape* shape;
    int x, y;
    std::optional<int> bar;
    double reach;
  };
  for (const auto& c : std::vector<Case>{
           {&bars, 3, 50, std::nullopt, 0},     // the margin
           {&bars, 16, 99, 0, 0.005},           // bar 0 at the bottom edge
           {&bars, 16, 0, 0, 0.995},            // and at the top
           {&bars, 24, 50, std::nullopt, 0},    // the gap after bar 0
           {&bars, 305, 50, 15, 0.495},         // the last bar
           {&bars, 316, 50, std::nullopt, 0},   // the right margin
           {&spokes, 500, 300, 0, 0.1995},      // straight up
           {&spokes, 700, 500, 16, 0.2005},     // a quarter turn clockwise: right
           {&spokes, 500, 700, 32, 0.2005},     // down
           {&spokes, 300, 499, 48, 0.1995},     // left
           {&spokes, 700, 510, std::nullopt, 0},  // between spokes 16 and 17
       }) {
    auto point = barPointAt(*c.shape, c.x, c.y);
    ASSERT_EQ(point.has_value(), c.bar.has_value()) << c.x << "," << c.y;
    if (!point) continue;
    EXPECT_EQ(point->bar, *c.bar) << c.x << "," << c.y;
    EXPECT_NEAR(point->reach, c.reach, 1e-9) << c.x << "," << c.y;
  }
  // Bars past what the preview draws are not drawn.
  EXPECT_EQ(drawnBars({.barCount = 256}), kMostDrawnBars);
}

TEST(SpectrumShape, FilesHoldTheMapsAndThePaint) {
  test::TempDir folder;
  const SpectrumShape shape{.circle = false, .width = 320, .height = 100, .barCount = 16, .amplitude = 1,
                            .foot = {0x64, 0xff, 0xda}, .tip = {0x48, 0xb8, 0xe0}};
  auto files = writeSpectrumFiles(shape, folder.str());
  ASSERT_TRUE(files) << files.error().message;
  // 16-bit grey decodes to RGBA8 as its high byte: 0xff where no bar is, the bar's column elsewhere.
  auto xmap = test::decodePng(test::readAll(files->xmap), 320, 100);
  auto ymap = test::decodePng(test::readAll(files->ymap), 320, 100);
  auto paint = test::decodePng(test::readAll(files->paint), 320, 100);
  ASSERT_TRUE(xmap && ymap && paint);
  auto at = [](const std::vector<uint8_t>& pixels, int x, int y) { return pixels[(size_t(y) * 320 + x) * 4]; };
  EXPECT_EQ(at(*xmap, 3, 50), 0xff);  // the margin maps nowhere
  EXPECT_EQ(at(*xmap, 16, 99), 0);    // bar 0, column 0 of the strip
  // Bar 0's foot reads the strip's bottom row (1199, high byte 4), always lit; the
  // frame's top reads no row, out of reach at amplitude 1 (0.05 + 0.75 < 1).
  EXPECT_EQ(at(*ymap, 16, 99), 1199 >> 8);
  EXPECT_EQ(at(*ymap, 16, 0), 0xff);
  // The paint runs from the bar colour at the bottom edge to the end colour at the top.
  EXPECT_EQ(at(*paint, 16, 99), 0x64);
  EXPECT_EQ(at(*paint, 16, 0), 0x48);
}

}  // namespace
}  // namespace kx::templates
