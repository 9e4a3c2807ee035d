// Caption frames are encoded by splicing freshly deflated bands of changed rows between the
// unhighlighted caption's: whatever the bytes, every frame must decode to the pixels drawn.

#include <gtest/gtest.h>

#include <string>

#include "app/fonts.h"
#include "services/templates/png.h"
#include "services/templates/program_face.h"
#include "services/templates/raster.h"
#include "support/file_io.h"
#include "support/png_decode.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx::templates {
namespace {

// Emoji in every other word, Arabic and a word wider than the line, so words' boxes reach the
// frame's edges and its last rows (the height is not a whole number of bands).
const std::string kCaption =
    "Fire \xf0\x9f\x94\xa5 sale\xf0\x9f\x98\x80 \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 "
    "go\xf0\x9f\x9a\x80 WWWWWWWWWWWWWWWWWWWWWWWW gy jq\xf0\x9f\x8e\x89";

CaptionStyle style(const char* kind, const char* position) {
  return {.fontSize = 64,
          .position = position,
          .base = {255, 255, 255, 255},
          .highlight = {0xff, 0xd9, 0x3d, 200},
          .style = kind};
}

TEST(BandedPng, EveryFrameDecodesToThePixelsDrawn) {
  for (const char* kind : {"tiktok", "subtitle"}) {
    for (const char* position : {"top", "bottom"}) {
      SCOPED_TRACE(std::string(kind) + " " + position);
      Face face = openFace(true, 64);
      const CaptionLayout layout(face, kCaption, 720, 1283, style(kind, position));
      const Canvas base = layout.base();
      auto png = BandedPng::of(base);
      ASSERT_TRUE(png) << png.error().message;
      Canvas canvas = base;
      for (size_t k = 0; k < layout.wordCount(); ++k) {
        const Box changed = layout.changes(k);
        layout.redraw(canvas, k, changed);
        auto bytes = png->encode(canvas, changed.y0, changed.y1);
        ASSERT_TRUE(bytes) << bytes.error().message;
        auto decoded = test::decodePng(*bytes, 720, 1283);
        ASSERT_TRUE(decoded) << "word " << k;
        ASSERT_EQ(*decoded, layout.draw(k).pixels()) << "word " << k;
        canvas.copyFrom(base, changed);
      }
    }
  }
}

TEST(BandedPng, RowsOutsideTheFrameAndNoChangeAtAll) {
  Face face = openFace(true, 64);
  const CaptionLayout layout(face, kCaption, 720, 1283, style("tiktok", "bottom"));
  const Canvas base = layout.base();
  auto png = BandedPng::of(base);
  ASSERT_TRUE(png);
  // Nothing changed: the picture's own bands, spliced back together.
  auto same = png->encode(base, 40, 40);
  ASSERT_TRUE(same);
  EXPECT_EQ(test::decodePng(*same, 720, 1283), base.pixels());
  // A band reaching past both edges deflates every row again.
  const Canvas other = layout.draw(0);
  auto all = png->encode(other, -100, 5000);
  ASSERT_TRUE(all);
  EXPECT_EQ(test::decodePng(*all, 720, 1283), other.pixels());
  // The same pixels as encodePng gives, whose bytes the Latin pictures are pinned by.
  EXPECT_EQ(test::decodePng(*encodePng(other), 720, 1283), other.pixels());
  // Only the rows said to change are taken from the frame.
  auto partial = png->encode(other, 0, 16);
  ASSERT_TRUE(partial);
  EXPECT_EQ(test::decodePng(*partial, 720, 1283), base.pixels());

  auto wrongSize = png->encode(Canvas(720, 1280), 0, 10);
  ASSERT_FALSE(wrongSize);
  EXPECT_EQ(wrongSize.error().message, "encode png: the frame is not the picture's size");
}

TEST(BandedPng, CaptionFileWithEmojiHoldsEveryFrameAsDrawn) {
  test::TempDir tmp;
  test::ScopedEnv tmpdir("TMPDIR", tmp.str());
  const CaptionStyle tiktok = style("tiktok", "bottom");
  auto drawn = rasterCaptionFrames(assets::programFonts().value(), kCaption, 1080, 1920, tiktok);
  ASSERT_TRUE(drawn) << drawn.error().message;
  Face face = openFace(true, 64);
  const CaptionLayout layout(face, kCaption, 1080, 1920, tiktok);
  auto pictures = test::decodePngs(test::readAll(drawn->paths.at(0)), 1080, 1920);
  ASSERT_EQ(pictures.size(), layout.wordCount());
  for (size_t k = 0; k < pictures.size(); ++k) EXPECT_EQ(pictures[k], layout.draw(k).pixels()) << k;
}

}  // namespace
}  // namespace kx::templates
