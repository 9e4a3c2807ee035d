// Spoken-word captions through the real ffmpeg: a frame in the middle of a word shows that
// word lit, a short pause keeps the page up, a long one shows no caption at all. Renders
// are lossless so the highlight colour survives exactly.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/fonts.h"
#include "services/provenance/programs.h"
#include "services/templates/compile.h"
#include "services/templates/timed_caption.h"
#include "support/temp_dir.h"

namespace kx::templates {
namespace {

constexpr int kWidth = 640, kHeight = 360, kFps = 30;
const Args kLossless{"-c:v", "libx264rgb", "-qp", "0", "-preset", "ultrafast"};
const Rgba kHighlight{0xff, 0xd9, 0x3d, 255};

// Three pages: a pause of 0.5 s between the first two, 2.2 s before the third.
const std::vector<TimedWord> kWords{
    {"the", 0.30, 0.55},  {"quick", 0.60, 0.95}, {"brown", 1.00, 1.35}, {"fox", 1.40, 1.80},
    {"jumps", 2.30, 2.70}, {"over", 2.75, 3.05}, {"the", 3.10, 3.30},   {"lazy", 3.35, 3.80},
    {"dog", 6.00, 6.40},  {"today", 6.50, 7.00}};
const std::vector<CaptionPage> kPages{{0, 4}, {4, 4}, {8, 2}};

using Frame = std::string;  // rgb24, kWidth × kHeight
struct Point {
  int x = -1, y = -1;
};

Json wordsJson() {
  Json words = Json::array();
  for (const auto& w : kWords) words.push_back({{"text", w.text}, {"start", w.start}, {"end", w.end}});
  return words;
}

Frame frameAt(const std::string& video, double seconds) {
  std::string raw;
  test::runProgram({"ffmpeg", "-v", "error", "-ss", fmt::format("{:.3f}", seconds), "-i", video, "-frames:v", "1",
                    "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
                   &raw);
  return raw;
}

Rgba pixel(const Frame& frame, Point p) {
  const auto* q = reinterpret_cast<const unsigned char*>(frame.data()) + (size_t(p.y) * kWidth + p.x) * 3;
  return {q[0], q[1], q[2], 255};
}

bool near(Rgba a, Rgba b) { return std::abs(a.r - b.r) < 24 && std::abs(a.g - b.g) < 24 && std::abs(a.b - b.b) < 24; }

// A point (in frame rows) that only word i's picture paints in the highlight colour,
// around it too, among the pictures of its page.
Point markOf(const std::vector<Canvas>& pictures, size_t i, int top) {
  auto own = [&](int x, int y) {
    if (!(pictures[i].at(x, y) == kHighlight)) return false;
    for (size_t j = 0; j < pictures.size(); ++j)
      if (j != i && pictures[j].at(x, y) == kHighlight) return false;
    return true;
  };
  const int rows = pictures[i].height();
  for (int y = 2; y + 2 < rows; ++y)
    for (int x = 2; x + 2 < kWidth; ++x) {
      bool all = true;
      for (int dy = -2; dy <= 2 && all; ++dy)
        for (int dx = -2; dx <= 2 && all; ++dx) all = own(x + dx, y + dy);
      if (all) return {x, y + top};
    }
  return {};
}

// Whether any pixel of the frame differs from the black background.
bool anythingDrawn(const Frame& frame) {
  for (unsigned char c : frame)
    if (c > 12) return true;
  return false;
}

class TimedCaptionRender : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts = assets::programFonts().value();
    plan.templateId = "AnimatedCaption";
    plan.width = kWidth, plan.height = kHeight, plan.fps = kFps, plan.frames = 8 * kFps, plan.seconds = 8;
    plan.quality = "fast";
    plan.outputPath = dir.str("timed.mp4");
    plan.props = {{"caption", "the quick brown fox jumps over the lazy dog today"}, {"words", wordsJson()}};
  }

  void render() {
    auto command = compile(plan, {fonts, kLossless});
    ASSERT_TRUE(command) << command.error().message;
    Args argv{"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), command->args.begin(), command->args.end());
    ASSERT_EQ(test::runProgram(argv), 0);
  }

  // Where each word of kWords is lit, through the layout its page is drawn with.
  std::vector<Point> marks() {
    CaptionStyle style = captionStyle(*readCaptionProps(plan.props));
    Face face = *openCaptionFace(fonts, style);
    CaptionBand band = captionBand(face, style, kHeight);
    std::vector<Point> out;
    for (const auto& page : kPages) {
      std::vector<std::string> texts;
      for (size_t i = page.first; i < page.first + page.count; ++i) texts.push_back(kWords[i].text);
      CaptionLayout layout(face, texts, kWidth, kHeight, style);
      std::vector<Canvas> pictures;
      for (size_t k = 0; k < page.count; ++k) pictures.push_back(layout.draw(k, band.top, band.rows));
      for (size_t k = 0; k < page.count; ++k) out.push_back(markOf(pictures, k, band.top));
    }
    return out;
  }

  FontFiles fonts;
  RenderPlan plan;
  test::TempDir dir;
};

TEST_F(TimedCaptionRender, TheSpokenWordIsLitAndLongPausesShowNothing) {
  // The pages the render draws are the ones the marks are taken from.
  {
    Face face = *openCaptionFace(fonts, captionStyle(*readCaptionProps(plan.props)));
    std::vector<int> widths;
    for (const auto& w : kWords) widths.push_back(face.measure(w.text));
    auto pages = paginate(kWords, widths, face.measure(" "), captionLineWidth(kWidth), 4);
    ASSERT_EQ(pages.size(), kPages.size());
    for (size_t p = 0; p < pages.size(); ++p) EXPECT_EQ(pages[p].count, kPages[p].count) << "page " << p;
  }
  render();
  if (HasFatalFailure()) return;
  const auto points = marks();
  for (size_t i = 0; i < points.size(); ++i) ASSERT_GE(points[i].x, 0) << "no pixel marks word " << i;

  for (size_t k = 0; k < kWords.size(); ++k) {
    const double middle = (kWords[k].start + kWords[k].end) / 2;
    SCOPED_TRACE(fmt::format("word {} ({}) at {:.3f} s", k, kWords[k].text, middle));
    Frame frame = frameAt(plan.outputPath, middle);
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 3);
    const auto& page = *std::find_if(kPages.begin(), kPages.end(), [&](auto& p) { return k < p.first + p.count; });
    for (size_t i = page.first; i < page.first + page.count; ++i)
      EXPECT_EQ(near(pixel(frame, points[i]), kHighlight), i == k) << "word " << i;
  }
  // Before the first word, and in the 2.2 s pause between the second and third pages:
  // nothing at all over the background.
  EXPECT_FALSE(anythingDrawn(frameAt(plan.outputPath, 0.1)));
  EXPECT_FALSE(anythingDrawn(frameAt(plan.outputPath, 4.9)));
  // After the last word.
  EXPECT_FALSE(anythingDrawn(frameAt(plan.outputPath, 7.5)));
  // The 0.5 s pause after "fox" keeps the first page up with "fox" still lit.
  Frame pause = frameAt(plan.outputPath, 2.05);
  EXPECT_TRUE(near(pixel(pause, points[3]), kHighlight));
  EXPECT_FALSE(near(pixel(pause, points[4]), kHighlight));
}

TEST_F(TimedCaptionRender, WordsPerPageOneLightsEveryWordAlone) {
  plan.props["wordsPerPage"] = 1;
  plan.props["style"] = "reels";
  plan.frames = 4 * kFps, plan.seconds = 4;
  render();
  if (HasFatalFailure()) return;
  // Alone on its page each word is drawn entirely in the highlight colour: the frame in
  // the middle of "quick" has highlight pixels, and the pause after "lazy" has none.
  auto lit = [](const Frame& frame) {
    size_t count = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) count += near(pixel(frame, {x, y}), kHighlight);
    return count;
  };
  EXPECT_GT(lit(frameAt(plan.outputPath, 0.775)), 50u);
  EXPECT_EQ(lit(frameAt(plan.outputPath, 3.9)), 0u);
}

}  // namespace
}  // namespace kx::templates
