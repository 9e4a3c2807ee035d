// The waveform visualizer's rendered video, decoded back by ffmpeg: in every mode, with and
// without a cover and a title, the background, the bars and the cover keep the colours the
// user chose, and the bars follow the music.

#include <cmath>

#include "services/templates/render_fixture.h"

namespace kx::templates {
namespace {

using test::RenderFixture;

struct Rgb {
  int r, g, b;
};

// The encoder's losses on flat areas at least a few pixels from an edge (4:2:0 chroma and
// the "fast" preset's quantising): a colour within this, channel by channel, is the colour.
constexpr int kTolerance = 12;

class WaveformColours : public RenderFixture {
 protected:
  static void SetUpTestSuite() {
    RenderFixture::SetUpTestSuite();
    auto make = [](std::vector<std::string> args) {
      args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
      ASSERT_EQ(test::runProgram(args), 0) << args.back();
    };
    make({"-f", "lavfi", "-i", "color=c=0xc03020:s=200x200", "-frames:v", "1", media->str("red.png")});
    // 48 kHz: with 16 bars the analysis window is 32 samples, 1500 Hz a bin. A steady loud
    // tone sits in bin 4 (spoke 4 points right); a quieter sweep moves through the others.
    make({"-f", "lavfi", "-i",
          "aevalsrc=0.45*sin(2*PI*6000*t)+0.3*sin(2*PI*(2000+6000*t)*t):s=48000:d=1", media->str("beat.wav")});
  }

  // Frame `frame` of a video as rgb24 rows.
  static std::string frameOf(const std::string& video, int frame) {
    std::string out;
    EXPECT_EQ(test::runProgram({"ffmpeg", "-v", "error", "-i", video, "-vf", fmt::format("select=eq(n\\,{})", frame),
                                "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                               &out),
              0);
    return out;
  }
};

Rgb pixel(const std::string& rgb, int width, int x, int y) {
  size_t at = (size_t(y) * width + x) * 3;
  if (at + 2 >= rgb.size()) return {-1, -1, -1};
  return {uint8_t(rgb[at]), uint8_t(rgb[at + 1]), uint8_t(rgb[at + 2])};
}

::testing::AssertionResult near(Rgb got, Rgb want) {
  if (std::abs(got.r - want.r) <= kTolerance && std::abs(got.g - want.g) <= kTolerance &&
      std::abs(got.b - want.b) <= kTolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << fmt::format("got ({}, {}, {}), want ({}, {}, {})", got.r, got.g, got.b,
                                                      want.r, want.g, want.b);
}

// The bar colours at their foot and at a share t of the gradient's span.
Rgb mix(double t) {
  auto lerp = [t](int a, int b) { return int(std::lround(a * (1 - t) + b * t)); };
  return {lerp(0x64, 0x48), lerp(0xff, 0xb8), lerp(0xda, 0xe0)};
}

TEST_F(WaveformColours, BackgroundBarsAndCoverKeepTheirColoursInEveryMode) {
  const Rgb background{0x0d, 0x11, 0x17}, cover{0xc0, 0x30, 0x20};
  struct Case {
    std::string mode;
    bool withCover, withTitle;
  };
  std::vector<Case> cases;
  for (std::string mode : {"bars", "circle"})
    for (bool withCover : {false, true})
      for (bool withTitle : {false, true}) cases.push_back({mode, withCover, withTitle});

  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} cover={} title={}", c.mode, c.withCover, c.withTitle));
    const bool circle = c.mode == "circle";
    // Spokes are 0.7% of the width: a wide frame gives them pixels the encoder keeps.
    const int side = circle ? 1080 : 320, height = circle ? 1080 : 568;
    Json props{{"mode", c.mode}, {"barCount", 16}, {"amplitude", circle ? 2.5 : 0.5},
               {"backgroundColor", "#0d1117"}, {"primaryColor", "#64ffda"}, {"secondaryColor", "#48b8e0"}};
    if (c.withTitle) props["title"] = "Hi";
    std::map<std::string, std::string> assets{{"audioPath", "beat.wav"}};
    if (c.withCover) assets["coverImage"] = "red.png";
    auto r = request("WaveformVisualizer", props, assets, "", 30);
    r.width = side, r.height = height;
    auto video = service->Render(r);
    ASSERT_TRUE(video) << video.error().message;
    const std::string early = frameOf(*video, 5), late = frameOf(*video, 25);
    ASSERT_EQ(late.size(), size_t(side) * height * 3);

    // A corner no bar or spoke reaches at this amplitude, away from the title.
    EXPECT_TRUE(near(pixel(late, side, side / 16, height / 6), background)) << "background";
    if (!circle) {
      // Bar 0's foot, always drawn: the bar colour, from the bottom edge up.
      EXPECT_TRUE(near(pixel(late, side, 16, height - 8), mix(7.5 / height))) << "bar foot";
      // Its top half is never reached at amplitude 0.5: bars rise, they are not centred.
      EXPECT_TRUE(near(pixel(late, side, 16, height / 3), background)) << "above the bars";
      if (c.withCover) {
        EXPECT_TRUE(near(pixel(late, side, side / 2, height / 2 - 40), cover)) << "cover";
      }
    } else {
      // Spoke 4 carries the loud tone: it points right from the centre, far beyond the cover.
      const double along = 0.3 * height;
      EXPECT_TRUE(near(pixel(late, side, side / 2 + int(along), height / 2), mix(along / (0.52 * height))))
          << "spoke 4";
      // Half-way between spokes 4 and 5 (11.25° below it), outside the cover: the
      // background, so this is a burst, not a fill.
      EXPECT_TRUE(near(pixel(late, side, side / 2 + int(along * 0.98), height / 2 + int(along * 0.195)), background))
          << "between spokes";
      if (c.withCover) {
        EXPECT_TRUE(near(pixel(late, side, side / 2 + 30, height / 2 + 30), cover)) << "round cover";
      }
    }

    // The sweep moves through the bars: the frames differ where the bars are.
    int changed = 0;
    for (size_t i = 0; i < late.size() && i < early.size(); ++i) {
      changed += std::abs(int(uint8_t(late[i])) - int(uint8_t(early[i]))) > 40;
    }
    EXPECT_GT(changed, 300) << "the bars stand still";
  }
}

}  // namespace
}  // namespace kx::templates
