// Emoji and right-to-left text through the whole path a user's render takes: the service
// draws them, ffmpeg lays them over the background and encodes, and a frame decoded from
// the published video still shows a coloured emoji and Arabic read from the right.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ink_columns.h"
#include "render_fixture.h"
#include "services/templates/program_face.h"
#include "services/templates/raster.h"

namespace kx::test {
namespace {

using templates::Face;
using templates::firstInk;
using templates::lastInk;
using templates::sharedInk;
using templates::openFace;

constexpr int kWidth = 960, kHeight = 540;
const std::string kFire = "\xf0\x9f\x94\xa5";
const std::string kHello = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";                     // مرحبا
const std::string kWorld = "\xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85";  // بالعالم

struct Pixel {
  int r, g, b;
};

// One decoded frame of a video, rgb24.
class Picture {
 public:
  Picture(const std::string& video, double at) {
    runProgram({"ffmpeg", "-v", "error", "-ss", fmt::format("{:.3f}", at), "-i", video, "-frames:v", "1", "-f",
                "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
               &raw_);
  }
  [[nodiscard]] bool whole() const { return raw_.size() == size_t(kWidth) * kHeight * 3; }
  [[nodiscard]] Pixel at(int x, int y) const {
    const auto* p = reinterpret_cast<const unsigned char*>(raw_.data()) + (size_t(y) * kWidth + x) * 3;
    return {p[0], p[1], p[2]};
  }

 private:
  std::string raw_;
};

int hueBin(Pixel p) {
  int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
  double h = 0;
  if (hi == p.r) h = std::fmod(double(p.g - p.b) / (hi - lo) + 6, 6);
  else if (hi == p.g) h = double(p.b - p.r) / (hi - lo) + 2;
  else h = double(p.r - p.g) / (hi - lo) + 4;
  return static_cast<int>(h * 60) / 15;  // 24 bins of 15 degrees
}
bool saturated(Pixel p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) >= 60; }

// Columns where light ink stands on the dark background.
std::vector<bool> lightColumns(const Picture& frame) {
  std::vector<bool> ink(kWidth, false);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (Pixel p = frame.at(x, y); p.r + p.g + p.b > 3 * 128) ink[x] = true;
  return ink;
}

// Columns a Face-drawn text inks with its pen at x.
std::vector<bool> drawnColumns(Face& face, const std::string& text, int x) {
  templates::Canvas c(kWidth, kHeight);
  c.drawGlyphs(face.place(text, x, templates::firstBaseline(face, "middle", kHeight, 1)), {255, 255, 255, 255});
  std::vector<bool> ink(kWidth, false);
  for (int y = 0; y < kHeight; ++y)
    for (int col = 0; col < kWidth; ++col)
      if (c.at(col, y).a >= 128) ink[col] = true;
  return ink;
}

class TextRender : public RenderFixture {
 protected:
  std::string render(const std::string& id, Json props, const std::string& name) {
    auto r = request(id, std::move(props), {}, name);
    r.width = kWidth, r.height = kHeight;
    auto rendered = service->Render(r);
    EXPECT_TRUE(rendered) << rendered.error().message;
    return rendered ? *rendered : std::string();
  }
};

TEST_F(TextRender, EmojiInAHeadlineKeepsItsColoursInTheVideo) {
  const std::string text = "Fire " + kFire + " sale";
  const std::string video = render("TextOverlay", {{"text", text}, {"fontSize", 96}}, "fire.mp4");
  ASSERT_FALSE(video.empty());
  Picture frame(video, 1.0);  // faded in fully
  ASSERT_TRUE(frame.whole());

  Face face = openFace(true, 96);
  const int left = (kWidth - face.measure(text)) / 2;
  const int from = left + face.measure("Fire "), to = left + face.measure("Fire " + kFire);
  ASSERT_GT(to - from, 96 / 2);
  std::set<int> hues;
  int coloured = 0, colouredInWord = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = from; x < to; ++x) {
      if (!saturated(frame.at(x, y))) continue;
      ++coloured;
      hues.insert(hueBin(frame.at(x, y)));
    }
    for (int x = left; x < from - face.measure(" "); ++x) colouredInWord += saturated(frame.at(x, y));
  }
  EXPECT_GT(coloured, 500);
  EXPECT_GE(hues.size(), 3u);  // a flame's reds, oranges and yellows, not one ink or a box outline
  EXPECT_LT(colouredInWord, coloured / 20);  // "Fire" stays white
}

TEST_F(TextRender, ArabicHeadlineStartsAtTheRightOfItsLine) {
  const std::string text = kHello + " " + kWorld;
  const std::string video =
      render("TextOverlay", {{"text", text}, {"fontSize", 96}, {"textAlign", "left"}}, "arabic.mp4");
  ASSERT_FALSE(video.empty());
  Picture frame(video, 1.0);
  ASSERT_TRUE(frame.whole());
  auto line = lightColumns(frame);

  Face face = openFace(true, 96);
  const int full = face.measure(text);
  auto first = drawnColumns(face, kHello, 80 + full - face.measure(kHello));
  auto second = drawnColumns(face, kWorld, 80);
  EXPECT_GT(sharedInk(first, line), 0.9);
  EXPECT_GT(sharedInk(second, line), 0.9);
  EXPECT_NEAR(lastInk(line), lastInk(first), 2);  // the word read first ends the line on the right
  // Shown in logical order instead, the word read first would stand at the left.
  EXPECT_GT(firstInk(first), lastInk(second));
  EXPECT_NEAR(firstInk(line), firstInk(second), 2);
}

TEST_F(TextRender, ArabicCaptionHighlightsItsFirstWordOnTheRight) {
  const std::string video =
      render("AnimatedCaption", {{"caption", kHello + " " + kWorld}, {"style", "tiktok"}, {"wordDuration", 15}},
             "caption.mp4");
  ASSERT_FALSE(video.empty());
  // The highlight box's columns in the frames of the first and the second word.
  auto boxCentre = [&](double at) {
    Picture frame(video, at);
    EXPECT_TRUE(frame.whole());
    long sum = 0, count = 0;
    for (int y = 0; frame.whole() && y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (Pixel p = frame.at(x, y); p.r > 200 && p.g > 170 && p.b < 120) sum += x, ++count;
    EXPECT_GT(count, 200) << at;
    return count ? double(sum) / count : -1.0;
  };
  const double firstWord = boxCentre(0.2), secondWord = boxCentre(0.7);
  EXPECT_GT(firstWord, kWidth / 2.0);
  EXPECT_LT(secondWord, kWidth / 2.0);
}

}  // namespace
}  // namespace kx::test
