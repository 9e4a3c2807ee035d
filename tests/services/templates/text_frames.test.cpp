// Caption frames drawn one after another on one canvas, redrawing only what each word
// changes, are the same pictures as frames drawn whole.

#include <gtest/gtest.h>

#include <string>

#include "services/templates/program_face.h"
#include "services/templates/raster.h"

namespace kx::templates {
namespace {

TEST(CaptionRedraw, EveryFrameMatchesTheWholeDrawingInEveryStyle) {
  // Emoji, Arabic, marks and a word wider than the line, so highlight boxes overlap their
  // neighbours' ink and reach the frame's edges.
  const std::string caption =
      "Fire \xf0\x9f\x94\xa5 sale \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 caf\xc3\xa9 "
      "e\xcc\x81 WWWWWWWWWWWWWWWWWWWWWWWW gy jq";
  for (const char* style : {"tiktok", "reels", "minimal", "subtitle"}) {
    SCOPED_TRACE(style);
    Face face = openFace(true, 64);
    const CaptionLayout layout(face, caption, 720, 1280,
                               {.fontSize = 64,
                                .position = "bottom",
                                .base = {255, 255, 255, 255},
                                .highlight = {0xff, 0xd9, 0x3d, 200},
                                .style = style});
    ASSERT_GT(layout.wordCount(), 8u);
    const Canvas base = layout.base();
    Canvas canvas = base;
    for (size_t k = 0; k < layout.wordCount(); ++k) {
      const Box changed = layout.changes(k);
      EXPECT_FALSE(changed.empty()) << k;
      layout.redraw(canvas, k, changed);
      ASSERT_EQ(canvas.pixels(), layout.draw(k).pixels()) << "word " << k;
      canvas.copyFrom(base, changed);
      ASSERT_EQ(canvas.pixels(), base.pixels()) << "put back after word " << k;
    }
  }
}

}  // namespace
}  // namespace kx::templates
