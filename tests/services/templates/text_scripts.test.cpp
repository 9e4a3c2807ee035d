#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/fonts.h"
#include "ink_columns.h"
#include "services/templates/program_face.h"
#include "services/templates/raster.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx::templates {
namespace {

const Rgba kInk{255, 255, 255, 255};

// Columns of the canvas that hold any ink.
std::vector<bool> inkColumns(const Canvas& c) {
  std::vector<bool> ink(c.width(), false);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (c.at(x, y).a) ink[x] = true;
  return ink;
}

// Runs of adjacent inked columns within [from, to).
int columnRuns(const std::vector<bool>& ink, int from = 0, int to = -1) {
  if (to < 0) to = static_cast<int>(ink.size());
  int runs = 0;
  for (int x = from; x < to; ++x) runs += ink[x] && (x == from || !ink[x - 1]);
  return runs;
}

Canvas leftAligned(Face& face, const std::string& text, int width = 1920, int height = 400) {
  return drawText(face, text, width, height, {.fontSize = face.size(), .align = "left", .color = kInk});
}

// text drawn alone with its pen where it starts within a line drawn from x = 80.
Canvas alone(Face& face, const std::string& text, int penOffset, int width = 1920, int height = 400) {
  Canvas c(width, height);
  c.drawGlyphs(face.place(text, 80 + penOffset, firstBaseline(face, "middle", height, 1)), kInk);
  return c;
}

TEST(Shaping, KernsAVInInterBold) {
  Face face = openFace(true, 132);
  const long pair = face.measure26("AV");
  EXPECT_LT(pair, face.advance26('A') + face.advance26('V'));
  EXPECT_GT(pair, face.advance26('A'));  // kerned, not collapsed
  // The drawing follows the shaped widths: the V's ink starts further left than unkerned.
  auto ink = inkColumns(leftAligned(face, "AV"));
  auto apart = inkColumns(alone(face, "V", Face::ceil26(face.advance26('A'))));
  EXPECT_LT(lastInk(ink), lastInk(apart));
}

TEST(Shaping, EmojiAreDrawnInColourAtTheLineSize) {
  Face face = openFace(true, 96);
  Canvas c = leftAligned(face, "Fire \xf0\x9f\x94\xa5 sale", 1920, 400);
  const int from = 80 + face.measure("Fire "), to = 80 + face.measure("Fire \xf0\x9f\x94\xa5");
  ASSERT_GT(to - from, 96 / 2);  // the emoji takes a cell about as wide as the line is high
  std::set<int> hues;
  int coloured = 0;
  for (int y = 0; y < c.height(); ++y) {
    for (int x = from; x < to; ++x) {
      Rgba p = c.at(x, y);
      int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
      if (p.a < 128 || hi - lo < 60) continue;  // grey or faint: no hue to speak of
      ++coloured;
      double h = 0;
      if (hi == p.r) h = std::fmod(double(p.g - p.b) / (hi - lo) + 6, 6);
      else if (hi == p.g) h = double(p.b - p.r) / (hi - lo) + 2;
      else h = double(p.r - p.g) / (hi - lo) + 4;
      hues.insert(static_cast<int>(h * 60) / 15);  // 24 bins of 15 degrees
    }
  }
  EXPECT_GT(coloured, 500);
  EXPECT_GE(hues.size(), 3u);  // a flame: red, orange, yellow, not one ink
  // The words around it keep the ink colour.
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 80; x < from; ++x) {
      if (c.at(x, y).a == 255) {
        ASSERT_EQ(c.at(x, y), kInk);
      }
    }
  }
}

TEST(Shaping, ArabicReadsFromTheRightWithJoinedLetters) {
  Face face = openFace(true, 96);
  const std::string first = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";                     // مرحبا
  const std::string second = "\xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85";  // بالعالم
  auto line = inkColumns(leftAligned(face, first + " " + second));
  const int full = face.measure(first + " " + second);
  // The first word in reading order is the right end of the line, the second its left end.
  auto firstWord = inkColumns(alone(face, first, full - face.measure(first)));
  auto secondWord = inkColumns(alone(face, second, 0));
  EXPECT_GT(sharedInk(firstWord, line), 0.95);
  EXPECT_GT(sharedInk(secondWord, line), 0.95);
  EXPECT_GT(firstInk(firstWord), lastInk(secondWord));
  EXPECT_EQ(lastInk(line), lastInk(firstWord));
  // Joined: the letters of a word run into each other, broken only after letters that do
  // not join forwards (ر and ا), where drawn apart each of the letters would stand alone.
  EXPECT_LE(columnRuns(firstWord), 2);   // مر | حبا
  EXPECT_LE(columnRuns(secondWord), 3);  // با | لعا | لم
}

TEST(Shaping, JapaneseHasAGlyphForEveryCharacter) {
  Face face = openFace(false, 64);
  const std::string text = "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe4\xb8\x96\xe7\x95\x8c";
  auto missing = face.place("\xef\xbf\xbe", 0, 100);  // a noncharacter no font draws: the box
  ASSERT_EQ(missing.size(), 1u);
  auto placed = face.place(text, 0, 100);
  ASSERT_EQ(placed.size(), 7u);  // every character drew ink
  for (const auto& g : placed) {
    EXPECT_GT(g.bitmap->width * g.bitmap->rows, 64 * 64 / 8);
    EXPECT_FALSE(g.bitmap->width == missing[0].bitmap->width && g.bitmap->rows == missing[0].bitmap->rows &&
                 g.bitmap->coverage == missing[0].bitmap->coverage);
  }
  // Seven cells side by side, each starting right of the one before.
  for (size_t i = 1; i < placed.size(); ++i) EXPECT_GT(placed[i].x, placed[i - 1].x + 64 / 2) << i;
}

TEST(Shaping, CombiningAccentMakesOneLetter) {
  Face face = openFace(true, 96);
  EXPECT_EQ(leftAligned(face, "e\xcc\x81").pixels(), leftAligned(face, "\xc3\xa9").pixels());
  EXPECT_EQ(columnRuns(inkColumns(leftAligned(face, "e\xcc\x81"))), 1);
}

TEST(Shaping, MixedDirectionsKeepEachRunsOrder) {
  Face face = openFace(true, 80);
  const std::string hebrew = "\xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d";  // עולם
  const std::string text = "Hello " + hebrew + " 123";
  auto line = inkColumns(leftAligned(face, text));
  // In a left-to-right line the number after a Hebrew word belongs to the right-to-left
  // run: shown as "Hello 123 <word read from the right>".
  auto hello = inkColumns(alone(face, "Hello", 0));
  auto digits = inkColumns(alone(face, "123", face.measure("Hello ")));
  const int ayinAt = face.measure(text) - face.measure("\xd7\xa2");
  auto ayin = inkColumns(alone(face, "\xd7\xa2", ayinAt));
  EXPECT_GT(sharedInk(hello, line), 0.95);
  EXPECT_GT(sharedInk(digits, line), 0.95);
  EXPECT_GT(sharedInk(ayin, line), 0.95);
  EXPECT_EQ(firstInk(line), firstInk(hello));
  EXPECT_EQ(lastInk(line), lastInk(ayin));  // the word's first letter ends the line
  EXPECT_LT(lastInk(hello), firstInk(digits));
  EXPECT_LT(lastInk(digits), firstInk(ayin));
  // Drawn in logical order instead, the ayin would follow "Hello " directly.
  auto logical = inkColumns(alone(face, "\xd7\xa2", face.measure("Hello ")));
  EXPECT_LT(sharedInk(logical, ayin), 0.5);
}

// Ink columns of one line of a drawn canvas: the rows between its ascent and descent.
std::vector<bool> lineColumns(const Canvas& c, const Face& face, int baseline) {
  std::vector<bool> ink(c.width(), false);
  for (int y = std::max(0, baseline - face.ascent()); y < std::min(c.height(), baseline + face.descent()); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (c.at(x, y).a) ink[x] = true;
  return ink;
}

TEST(Shaping, WrappedRightToLeftParagraphKeepsItsDirectionOnEveryLine) {
  Face face = openFace(true, 96);
  const std::string hello = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";                     // مرحبا
  const std::string world = "\xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85";  // بالعالم
  // Two lines: the Arabic pair, then a line that starts with a Latin word.
  const std::string first = hello + " " + world, second = "Hello " + hello;
  const int room = std::max(face.measure(first), face.measure(second)) + 4;
  ASSERT_GT(face.measure(first + " Hello"), room);
  const int width = room + 160, height = 600;
  ASSERT_EQ(wrapText(face, first + " " + second, room), (std::vector<std::string>{first, second}));
  Canvas c = drawText(face, first + " " + second, width, height, {.fontSize = 96, .align = "left", .color = kInk});
  const int baseline = firstBaseline(face, "middle", height, 2) + lineHeight(face);

  // The paragraph reads from the right, so on its second line the Latin word, read first,
  // stands at the right and the Arabic word after it at the left.
  auto line = lineColumns(c, face, baseline);
  const int w = face.measure(second);
  auto latin = inkColumns(alone(face, "Hello", w - face.measure("Hello"), width, height));
  auto arabic = inkColumns(alone(face, hello, 0, width, height));
  EXPECT_GT(sharedInk(latin, line), 0.95);
  EXPECT_GT(sharedInk(arabic, line), 0.95);
  EXPECT_NEAR(lastInk(line), lastInk(latin), 1);  // the pen is rounded once for the whole line
  EXPECT_EQ(firstInk(line), firstInk(arabic));
  // As a paragraph of its own the same line would read from the left, the Latin word first.
  EXPECT_GT(firstInk(latin), lastInk(arabic));
  EXPECT_EQ(paragraphFlow(first + " " + second), Flow::rightToLeft);
  EXPECT_EQ(paragraphFlow("123 " + second), Flow::leftToRight);
}

TEST(Shaping, WrappedRightToLeftCaptionOrdersEveryLineFromTheRight) {
  Face face = openFace(true, 64);
  const std::string hello = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";  // مرحبا
  const Rgba yellow{0xff, 0xd9, 0x3d, 255};
  // Enough Arabic words to fill the first line, then a Latin word too wide for what is left
  // of it and an Arabic word on the next.
  std::string caption;
  int words = 0;
  const int space = face.measure(" "), room = 1080 - 160;
  for (int used = -space; used + space + face.measure(hello) <= room; used += space + face.measure(hello), ++words)
    caption += hello + " ";
  ASSERT_GT(face.measure("Wonderful"), face.measure(hello));
  caption += "Wonderful " + hello;
  CaptionLayout layout(face, caption, 1080, 1920, {.fontSize = 64, .base = kInk, .highlight = yellow, .style = "tiktok"});
  ASSERT_EQ(layout.wordCount(), size_t(words + 2));
  auto boxLeft = [&](size_t word) {
    Canvas c = layout.draw(word);
    for (int x = 0; x < c.width(); ++x)
      for (int y = 0; y < c.height(); ++y)
        if (c.at(x, y) == yellow) return x;
    return -1;
  };
  // The Latin word opens the second line in reading order: it is shown right of the Arabic word.
  EXPECT_GT(boxLeft(words), boxLeft(words + 1));
  EXPECT_GE(boxLeft(words + 1), 0);
}

TEST(Shaping, RightToLeftCaptionsShowTheirFirstWordOnTheRight) {
  Face face = openFace(true, 64);
  const Rgba yellow{0xff, 0xd9, 0x3d, 255};
  CaptionLayout layout(face, "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85",
                       1080, 1920, {.fontSize = 64, .base = kInk, .highlight = yellow, .style = "tiktok"});
  ASSERT_EQ(layout.wordCount(), 2u);
  auto boxLeft = [&](size_t word) {
    Canvas c = layout.draw(word);
    for (int x = 0; x < c.width(); ++x)
      for (int y = 0; y < c.height(); ++y)
        if (c.at(x, y) == yellow) return x;
    return -1;
  };
  EXPECT_GT(boxLeft(0), boxLeft(1));
  EXPECT_GE(boxLeft(1), 0);
}

TEST(Shaping, PrivateUseTextIsDrawnAsBoxes) {
  Face face = openFace(true, 72);
  const std::string text = "\xee\x80\x80\xee\x80\x81\xee\x80\x82";  // U+E000..U+E002
  auto placed = face.place(text, 0, 100);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(columnRuns(inkColumns(leftAligned(face, text))), 3);
  test::TempDir tmp;
  test::ScopedEnv tmpdir("TMPDIR", tmp.str());
  auto drawn = rasterText(assets::programFonts().value(), text, 640, 360, {.fontSize = 72});
  ASSERT_TRUE(drawn) << drawn.error().message;
}

TEST(Shaping, ThousandsOfMarksOnOneLetterStayBounded) {
  Face face = openFace(true, 48);
  std::string text = "a";
  for (int i = 0; i < 2000; ++i) text += "\xcc\x81";
  text += " b";
  const int width = face.measure(text);
  EXPECT_GT(width, face.measure("a b") - 2);
  EXPECT_LT(width, face.measure("a b") * 4);  // the marks stack, they do not advance
  Canvas c = leftAligned(face, text, 1280, 720);
  EXPECT_GE(columnRuns(inkColumns(c)), 2);
}

TEST(Shaping, ShapedWordsAndGlyphsAreReusedAcrossFrames) {
  Face face = openFace(true, 64);
  auto once = face.place("caf\xc3\xa9 \xf0\x9f\x94\xa5", 10, 100);
  auto again = face.place("caf\xc3\xa9 \xf0\x9f\x94\xa5", 10, 100);
  ASSERT_EQ(once.size(), again.size());
  ASSERT_FALSE(once.empty());
  for (size_t i = 0; i < once.size(); ++i) {
    EXPECT_EQ(once[i].bitmap, again[i].bitmap);  // the same images, not rendered again
    EXPECT_EQ(once[i].x, again[i].x);
  }
  auto moved = face.place("caf\xc3\xa9 \xf0\x9f\x94\xa5", 30, 100);
  EXPECT_EQ(moved[0].x, once[0].x + 20);
}

}  // namespace
}  // namespace kx::templates
