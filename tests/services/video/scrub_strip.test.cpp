/*
 * Checks the grid arithmetic of a scrub strip on its own, then has the service build real strips
 * from small clips made by ffmpeg. The returned count, columns and rows are what locate a picture
 * inside the JPEG, so the colour test decodes the file and samples each tile by them. The strip's
 * file name depends on the clip's path and not on its content, which is why the last test replaces
 * a clip in place and expects the old strip to be gone.
 */
#include "services/video/scrub_strip.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <limits>

#include "core/files.h"
#include "core/sha256.h"
#include "services/video/fixture.h"
#include "support/file_io.h"

namespace kx {
namespace {

TEST(ScrubStripLayout, StepsRowsAndTheCap) {
  struct Case {
    double duration;
    int count;
    double interval;
    int columns, rows;
  };
  // The count is the duration over the interval, rounded up: 4.1 / 0.25 = 16.4 gives 17 pictures,
  // which fill 16 columns and start a second row. At 3600 s the cap of 240 sets the step: 3600 /
  // 240 = 15 s. A duration that is zero, negative or not finite gives an all-zero layout.
  for (auto c : std::initializer_list<Case>{
           {2, 8, 0.25, 8, 1},
           {0.1, 1, 0.25, 1, 1},
           {4.1, 17, 0.25, 16, 2},        // a last picture for the final tenth
           {60, 240, 0.25, 16, 15},       // the finest step up to a minute
           {3600, 240, 15, 16, 15},       // then wider steps, never more pictures
           {0, 0, 0, 0, 0},
           {-1, 0, 0, 0, 0},
           {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0},
           {std::numeric_limits<double>::infinity(), 0, 0, 0, 0},
       }) {
    auto layout = scrubStripLayout(c.duration);
    EXPECT_EQ(layout.count, c.count) << c.duration;
    EXPECT_DOUBLE_EQ(layout.interval, c.interval) << c.duration;
    EXPECT_EQ(layout.columns, c.columns) << c.duration;
    EXPECT_EQ(layout.rows, c.rows) << c.duration;
  }
}

// The colour at the centre of picture `index` of a strip.
std::array<int, 3> pictureColour(const std::string& strip, const ScrubStrip& layout, int width, int height, int index) {
  std::string raw;
  // rgb24 is three bytes a pixel with no padding between rows, which the offset below relies on.
  test::runProgram({"ffmpeg", "-v", "error", "-i", strip, "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"}, &raw);
  // Columns and rows must not be zero here. For a 1920 px strip of 8 columns a tile is 240 px
  // wide, so picture 5 is sampled at x = 5 * 240 + 120 = 1320, well away from its neighbours'
  // edges.
  int tileWidth = width / layout.columns, tileHeight = height / layout.rows;
  int x = (index % layout.columns) * tileWidth + tileWidth / 2;
  int y = (index / layout.columns) * tileHeight + tileHeight / 2;
  size_t at = (size_t(y) * width + x) * 3;
  // A failed or short decode gives a colour that counts as neither red nor blue, so the caller's
  // check fails instead of reading past the end.
  if (raw.size() < at + 3) return {-1, -1, -1};
  // Where char is signed a byte of 200 would read as -56, hence the cast before widening to int.
  return {uint8_t(raw[at]), uint8_t(raw[at + 1]), uint8_t(raw[at + 2])};
}

TEST(ScrubStrip, EachPictureShowsItsMoment) {
  test::VideoFixture fx;
  // One second of red, then one of blue: pictures 0–3 are red, 4–7 blue.
  std::string clip = fx.root.str("two colours.mp4");
  // Two seconds at 25 frames a second are 50 frames, and `-g 50` allows a keyframe gap as long as
  // the whole clip.
  test::ffmpegMake({"-f", "lavfi", "-i", "color=red:size=320x180:rate=25:duration=1", "-f", "lavfi", "-i",
                    "color=blue:size=320x180:rate=25:duration=1", "-filter_complex", "[0][1]concat=n=2:v=1:a=0",
                    "-c:v", "libx264", "-g", "50", "-pix_fmt", "yuv420p", clip});
  auto strip = fx.service->GetVideoScrubStrip(clip);
  ASSERT_TRUE(strip) << strip.error().message;
  // The hash is taken of the path string, so the same clip path leads to the same strip file each
  // time.
  EXPECT_EQ(strip->path, *privateTempDir() + "/kadrilux_strip_" + sha256Hex(clip) + ".jpg");
  EXPECT_TRUE(fx.service->IsAllowed(strip->path));
  EXPECT_EQ(strip->count, 8);
  EXPECT_DOUBLE_EQ(strip->interval, 0.25);
  EXPECT_EQ(strip->columns, 8);
  EXPECT_EQ(strip->rows, 1);
  auto info = test::probe(strip->path);
  // The width and height read next need a video stream, so the test stops here without one.
  ASSERT_EQ(info["streams"][0]["codec_name"], "mjpeg");
  int width = info["streams"][0]["width"], height = info["streams"][0]["height"];
  EXPECT_EQ(width, 8 * 240);
  EXPECT_EQ(height, 134) << "a 16:9 picture in a 240 px box, rounded to even";
  for (int i = 0; i < strip->count; i++) {
    auto [r, g, b] = pictureColour(strip->path, *strip, width, height, i);
    // The bounds are loose because both H.264 and JPEG shift pure colours a little.
    bool red = r > 200 && g < 60 && b < 60, blue = b > 200 && r < 60 && g < 60;
    EXPECT_TRUE(i < 4 ? red : blue) << "picture " << i << ": " << r << "," << g << "," << b;
  }
}

TEST(ScrubStrip, FilesWithoutAPictureAndStaleStrips) {
  test::VideoFixture fx;
  std::string sound = fx.root.str("tone.mp3"), text = fx.root.str("notes.txt");
  test::makeSine(sound, 1);
  test::writeBytes(text, "not media");
  EXPECT_EQ(fx.service->GetVideoScrubStrip(sound).error().message, "scrub strip failed: no picture in the file");
  EXPECT_FALSE(fx.service->GetVideoScrubStrip(text));

  // A strip left from an earlier version of the file is gone before the run, so a failed
  // run cannot leave it passing for the new one.
  std::string clip = fx.root.str("clip.mp4");
  test::makeClip(clip, 1);
  auto strip = fx.service->GetVideoScrubStrip(clip);
  ASSERT_TRUE(strip) << strip.error().message;
  // Only the content changes. The path stays, so a new strip would have had the same name as the
  // old one.
  test::writeBytes(clip, "now broken");
  EXPECT_FALSE(fx.service->GetVideoScrubStrip(clip));
  EXPECT_FALSE(std::filesystem::exists(strip->path));
}

}  // namespace
}  // namespace kx
