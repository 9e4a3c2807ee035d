#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

#include "app/fonts.h"
#include "services/templates/raster.h"
#include "services/templates/program_face.h"
#include "support/file_io.h"
#include "support/png_decode.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx::templates {
namespace {

namespace fs = std::filesystem;

// Rows [first, last] of each vertical run of rows that hold any ink.
std::vector<std::pair<int, int>> inkBands(const Canvas& c) {
  std::vector<std::pair<int, int>> bands;
  bool inBand = false;
  for (int y = 0; y < c.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < c.width() && !ink; ++x) ink = c.at(x, y).a > 0;
    if (ink && !inBand) bands.push_back({y, y});
    if (ink) bands.back().second = y;
    inBand = ink;
  }
  return bands;
}

TEST(TextLayout, LineGapFollowsTheFontSize) {
  for (auto [size, gap] : std::vector<std::pair<int, int>>{{24, 4}, {96, 12}, {220, 27}}) {
    Face face = openFace(true, size);
    EXPECT_EQ(lineHeight(face) - face.height(), gap) << size;
    // Two identical lines: their ink starts exactly one line height apart.
    TextStyle style{.fontSize = size, .align = "left", .color = {255, 255, 255, 255}};
    auto bands = inkBands(drawText(face, "H\nH", 1920, 1080, style));
    ASSERT_EQ(bands.size(), 2u) << size;
    EXPECT_EQ(bands[1].first - bands[0].first, lineHeight(face)) << size;
  }
}

TEST(TextLayout, EmptyParagraphTakesAFullLineAndTheBlockIsCentred) {
  Face face = openFace(true, 96);
  EXPECT_EQ(wrapText(face, "Hello\n\nworld", 1760), (std::vector<std::string>{"Hello", "", "world"}));
  EXPECT_EQ(wrapText(face, "  a \t b  ", 1760), (std::vector<std::string>{"a b"}));
  int lh = lineHeight(face);
  EXPECT_EQ(firstBaseline(face, "middle", 1080, 3), (1080 - 3 * lh) / 2 + face.ascent());
  EXPECT_EQ(firstBaseline(face, "top", 1080, 3), 108 + face.ascent());
  EXPECT_EQ(firstBaseline(face, "bottom", 1080, 3), 1080 + face.ascent() - 108 - 3 * lh);
  auto bands = inkBands(drawText(face, "Hello\n\nworld", 1920, 1080, {.fontSize = 96, .color = {255, 0, 0, 255}}));
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[1].first - bands[0].first, 2 * lh);
}

TEST(TextLayout, WrapsAtTheFrameWidthLessBothMargins) {
  Face face = openFace(true, 64);
  const std::string text = "the quick brown fox jumps over the lazy dog and keeps on running far away";
  auto lines = wrapText(face, text, 1080 - 160);
  ASSERT_GT(lines.size(), 1u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(face.measure(lines[i]), 920) << lines[i];
    if (i + 1 < lines.size()) {
      auto next = lines[i + 1].substr(0, lines[i + 1].find(' '));
      EXPECT_GT(face.measure(lines[i] + " " + next), 920) << lines[i];
    }
  }
  // A word wider than the frame stands alone and is not broken.
  EXPECT_EQ(wrapText(face, "a " + std::string(60, 'W') + " b", 920).size(), 3u);

  // Captions wrap the same way: every line's ink stays inside the margins.
  CaptionLayout layout(face, text, 1080, 1920, {.fontSize = 64, .base = {255, 255, 255, 255}, .style = "reels"});
  Canvas frame = layout.draw(0);
  for (int y = 0; y < frame.height(); ++y) {
    for (int x : {0, 79, 1001, 1079}) ASSERT_EQ(frame.at(x, y).a, 0) << x << "," << y;
  }
  EXPECT_GE(inkBands(frame).size(), 2u);
}

TEST(Gradient, SpansTheWholeFrameWidth) {
  const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  EXPECT_EQ(gradientAt(red, blue, 0, 1920), red);
  EXPECT_EQ(gradientAt(red, blue, 1919, 1920), blue);
  EXPECT_EQ(gradientAt({0, 0, 0, 0}, {255, 255, 255, 255}, 1, 3), (Rgba{128, 128, 128, 128}));  // 127.5 rounds up
  EXPECT_EQ(gradientAt(red, blue, 0, 1), red);

  // A single word far wider than the frame is clipped at both edges; where it has ink in
  // the first and last column, that ink is the pure start and end colour.
  Face face = openFace(true, 220);
  TextStyle style{.fontSize = 220, .color = red, .gradientEnd = blue};
  Canvas c = drawText(face, std::string(40, 'W'), 1920, 1080, style);
  int firstInk = 0, lastInk = 0;
  for (int y = 0; y < c.height(); ++y) {
    if (c.at(0, y).a == 255) {
      EXPECT_EQ(c.at(0, y), red) << y;
      ++firstInk;
    }
    if (c.at(1919, y).a == 255) {
      EXPECT_EQ(c.at(1919, y), blue) << y;
      ++lastInk;
    }
  }
  EXPECT_GT(firstInk, 0);
  EXPECT_GT(lastInk, 0);
}

TEST(Headline, AlignsLeftCentreRight) {
  Face face = openFace(false, 48);
  int w = face.measure("Hi");
  for (auto [align, left] : std::vector<std::pair<std::string, int>>{
           {"left", 80}, {"center", (1280 - w) / 2}, {"right", 1280 - w - 80}}) {
    Canvas c = drawText(face, "Hi", 1280, 720, {.fontSize = 48, .align = align, .color = {255, 255, 255, 255}});
    int firstColumn = c.width();
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < firstColumn; ++x)
        if (c.at(x, y).a) firstColumn = x;
    // The "H" has a small left side bearing: its ink starts just after the pen.
    EXPECT_GE(firstColumn, left) << align;
    EXPECT_LE(firstColumn, left + 8) << align;
  }
}

struct CaptionFixture : ::testing::Test {
  Face face = openFace(true, 64);
  const Rgba white{255, 255, 255, 255}, yellow{0xff, 0xd9, 0x3d, 255};
  int count(const Canvas& c, Rgba color) {
    int n = 0;
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) n += c.at(x, y) == color;
    return n;
  }
};

TEST_F(CaptionFixture, StylesMarkTheCurrentWord) {
  const Rgba ink{0x10, 0x10, 0x10, 255};
  CaptionLayout tiktok(face, "alpha beta gamma", 1080, 1920, {.fontSize = 64, .base = white, .highlight = yellow, .style = "tiktok"});
  ASSERT_EQ(tiktok.wordCount(), 3u);
  Canvas t = tiktok.draw(1);
  EXPECT_GT(count(t, yellow), 64 * 64);  // the box
  EXPECT_GT(count(t, ink), 50);          // the current word, dark on the box
  EXPECT_GT(count(t, white), 50);        // the other words

  CaptionLayout reels(face, "alpha beta gamma", 1080, 1920, {.fontSize = 64, .base = white, .highlight = yellow, .style = "reels"});
  Canvas r = reels.draw(1);
  EXPECT_EQ(count(r, ink), 0);
  EXPECT_GT(count(r, yellow), 50);
  EXPECT_LT(count(r, yellow), count(t, yellow) / 2);  // glyphs only, no box

  Face regular = openFace(false, 38);
  CaptionLayout subtitle(regular, "alpha beta", 1080, 1920, {.fontSize = 38, .base = white, .highlight = yellow, .style = "subtitle"});
  for (size_t k = 0; k < subtitle.wordCount(); ++k) {
    Canvas s = subtitle.draw(k);
    int y = firstBaseline(regular, "middle", 1920, 1) - regular.ascent() - 10;  // inside the band, above the text
    EXPECT_EQ(s.at(54, y), (Rgba{0, 0, 0, 160})) << k;
    EXPECT_EQ(s.at(53, y).a, 0) << k;  // the band starts at width div 20
    EXPECT_EQ(s.at(1080 - 54, y).a, 0) << k;
    EXPECT_EQ(s.at(1080 - 55, y), (Rgba{0, 0, 0, 160})) << k;
  }
}

// The pictures of a file of PNGs written one after another, in order.
std::vector<std::vector<uint8_t>> decodePngs(const std::string& path, int width, int height) {
  return test::decodePngs(test::readAll(path), width, height);
}

TEST_F(CaptionFixture, WritesEveryWordsFrameIntoOneFileAndCleansUp) {
  test::TempDir tmp;
  test::ScopedEnv tmpdir("TMPDIR", tmp.str());
  CaptionStyle style{.fontSize = 56, .base = white, .highlight = yellow, .style = "reels"};
  {
    auto drawn = rasterCaptionFrames(assets::programFonts().value(), "one two three", 320, 568, style);
    ASSERT_TRUE(drawn) << drawn.error().message;
    ASSERT_EQ(drawn->paths.size(), 1u);
    EXPECT_EQ(fs::path(drawn->paths[0]).filename(), "captions.pngs");
    EXPECT_TRUE(fs::path(drawn->folder.path()).filename().string().starts_with("kadrilux-caption-"));
    EXPECT_EQ(fs::path(drawn->folder.path()).parent_path().filename(), fmt::format("kadrilux-{}", ::geteuid()));

    // The file holds exactly the frames that were drawn, in word order.
    Face face56 = openFace(true, 56);
    CaptionLayout layout(face56, "one two three", 320, 568, style);
    auto pictures = decodePngs(drawn->paths[0], 320, 568);
    ASSERT_EQ(pictures.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(pictures[k], layout.draw(k).pixels()) << k;

    auto single = rasterCaptionFrames(assets::programFonts().value(), "solo", 320, 568, style);
    ASSERT_TRUE(single);
    EXPECT_EQ(decodePngs(single->paths[0], 320, 568).size(), 1u);
  }
  const fs::path privateDir = tmp.path() / fmt::format("kadrilux-{}", ::geteuid());
  EXPECT_TRUE(fs::is_empty(privateDir));  // both folders went with their owners

  auto broken = rasterCaptionFrames({"not a font", "not a font"}, "one", 320, 568, style);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "parse font: not a font file");
  auto headline = rasterText({"", ""}, "one", 320, 568, {.fontSize = 32});
  EXPECT_FALSE(headline);
  EXPECT_TRUE(fs::is_empty(privateDir));  // a failed call removes its own folder
}

TEST(Headline, DrawsAnyTextWithoutFailing) {
  // Control characters, emoji and right-to-left letters have no glyph in the face or are
  // drawn left to right; none of them may break the drawing.
  Face face = openFace(true, 48);
  const std::string text = "a\x01\x7f\xf0\x9f\x98\x80 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xff\xfe z";
  EXPECT_EQ(wrapText(face, text, 1760).size(), 1u);
  Canvas c = drawText(face, text, 1920, 360, {.fontSize = 48, .color = {255, 255, 255, 255}});
  EXPECT_FALSE(inkBands(c).empty());
}

}  // namespace
}  // namespace kx::templates
