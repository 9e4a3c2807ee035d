// What an animated caption puts on screen, frame by frame, through the real ffmpeg: each
// frame must be exactly the picture of one word over the background, the word whose
// window [i × wordDuration, (i + 1) × wordDuration) frames holds it (the last word holds
// to the end). Renders are lossless so that pixels can be compared exactly.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/fonts.h"
#include "services/provenance/programs.h"
#include "services/templates/compile.h"
#include "services/templates/png.h"
#include "support/temp_dir.h"

namespace kx::templates {
namespace {

constexpr int kClipWidth = 480, kClipHeight = 272;
const std::vector<std::string> kLetters{"a", "b", "c", "d"};
const Args kLosslessEncoder{"-c:v", "libx264rgb", "-qp", "0", "-preset", "ultrafast"};
const Rgba kHighlightColour{0xff, 0xd9, 0x3d, 255};

using Frame = std::string;  // rgb24, kClipWidth × kClipHeight

std::vector<Frame> decodeFrames(const std::string& video) {
  std::string raw;
  test::runProgram({"ffmpeg", "-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"}, &raw);
  const size_t size = size_t(kClipWidth) * kClipHeight * 3;
  std::vector<Frame> frames;
  for (size_t at = 0; at + size <= raw.size(); at += size) frames.push_back(raw.substr(at, size));
  return frames;
}

// A pixel that word i's picture paints in the highlight colour and no other word's
// picture touches, with its neighbours alike (so chroma subsampling leaves it alone).
std::pair<int, int> markOf(const std::vector<Canvas>& pictures, size_t i) {
  auto own = [&](int x, int y) {
    if (!(pictures[i].at(x, y) == kHighlightColour)) return false;
    for (size_t j = 0; j < pictures.size(); ++j)
      if (j != i && pictures[j].at(x, y).a != 0) return false;
    return true;
  };
  for (int y = 2; y + 2 < kClipHeight; ++y)
    for (int x = 2; x + 2 < kClipWidth; ++x) {
      bool all = true;
      for (int dy = -2; dy <= 2 && all; ++dy)
        for (int dx = -2; dx <= 2 && all; ++dx) all = own(x + dx, y + dy);
      if (all) return {x, y};
    }
  return {-1, -1};
}

bool highlighted(const Frame& frame, std::pair<int, int> mark) {
  const auto* p =
      reinterpret_cast<const unsigned char*>(frame.data()) + (size_t(mark.second) * kClipWidth + mark.first) * 3;
  return std::abs(p[0] - kHighlightColour.r) < 24 && std::abs(p[1] - kHighlightColour.g) < 24 &&
         std::abs(p[2] - kHighlightColour.b) < 24;
}

class CaptionTiming : public ::testing::Test {
 protected:
  RenderPlan plan(int fps, int wordDuration) {
    RenderPlan p;
    p.templateId = "AnimatedCaption";
    p.width = kClipWidth, p.height = kClipHeight, p.fps = fps;
    p.frames = wordDuration * int(kLetters.size() + 1);
    p.seconds = double(p.frames) / fps;
    p.quality = "fast";
    p.outputPath = dir.str(fmt::format("caption-{}-{}.mp4", fps, wordDuration));
    p.props = {{"caption", "a b c d"}, {"wordDuration", wordDuration}};
    return p;
  }

  // The first frame of one word's picture over the plan's background, through the same
  // scaling, overlay and encoder as the render.
  Frame reference(const RenderPlan& p, size_t word, const Canvas& picture) {
    std::string png = dir.str(fmt::format("word-{}.png", word));
    EXPECT_TRUE(writePng(picture, png));
    std::string out = dir.str(fmt::format("word-{}-{}.mp4", word, p.fps));
    Args argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", colorSource(p, "#000000"), "-i", png, "-filter_complex",
              fmt::format("[0:v]scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1}[base];"
                          "[1:v]format=rgba[c];[base][c]overlay=0:0:format=auto[v]",
                          kClipWidth, kClipHeight),
              "-map", "[v]", "-frames:v", "1", "-r", std::to_string(p.fps)};
    argv.insert(argv.end(), kLosslessEncoder.begin(), kLosslessEncoder.end());
    argv.push_back(out);
    EXPECT_EQ(test::runProgram(argv), 0);
    auto frames = decodeFrames(out);
    return frames.empty() ? Frame() : frames.front();
  }

  test::TempDir dir;
};

TEST_F(CaptionTiming, EveryFrameShowsExactlyTheWordOfItsWindow) {
  auto face = Face::open(assets::programFonts().value().bold, 64);
  ASSERT_TRUE(face);
  for (auto [fps, wordDuration] : std::vector<std::pair<int, int>>{{30, 3}, {30, 8}, {24, 5}}) {
    SCOPED_TRACE(fmt::format("{} fps, {} frames per word", fps, wordDuration));
    RenderPlan p = plan(fps, wordDuration);
    CaptionStyle style = captionStyle(*readCaptionProps(p.props));
    CaptionLayout layout(*face, "a b c d", kClipWidth, kClipHeight, style);
    std::vector<Canvas> pictures;
    for (size_t i = 0; i < kLetters.size(); ++i) pictures.push_back(layout.draw(i));

    auto command = compile(p, {assets::programFonts().value(), kLosslessEncoder});
    ASSERT_TRUE(command) << command.error().message;
    Args argv{"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), command->args.begin(), command->args.end());
    ASSERT_EQ(test::runProgram(argv), 0);
    auto frames = decodeFrames(p.outputPath);
    ASSERT_EQ(frames.size(), size_t(p.frames));

    std::vector<Frame> expected;
    std::vector<std::pair<int, int>> marks;
    for (size_t i = 0; i < kLetters.size(); ++i) {
      expected.push_back(reference(p, i, pictures[i]));
      marks.push_back(markOf(pictures, i));
      ASSERT_GE(marks.back().first, 0) << "no pixel marks word " << i;
    }
    for (int k = 0; k < p.frames; ++k) {
      size_t word = std::min(size_t(k / wordDuration), kLetters.size() - 1);
      EXPECT_TRUE(frames[size_t(k)] == expected[word]) << "frame " << k << " is not word " << word << "'s picture";
      // Where one word's window ends and the next begins, only one word is lit.
      if (k % wordDuration == 0 || k % wordDuration == wordDuration - 1) {
        std::vector<size_t> lit;
        for (size_t i = 0; i < kLetters.size(); ++i)
          if (highlighted(frames[size_t(k)], marks[i])) lit.push_back(i);
        EXPECT_EQ(lit, std::vector<size_t>{word}) << "frame " << k;
      }
    }
  }
}

}  // namespace
}  // namespace kx::templates
