// Caption words keep legible on a picture of their own colour: the rendered video, decoded
// back by ffmpeg, has the contrasting rim round the letters where the style or the user
// asks for it, and none where neither does.

#include <array>

#include "services/templates/render_fixture.h"

namespace kx::templates {
namespace {

using CaptionOutline = test::RenderFixture;

// Pixels of frame `frame` within 40 of `colour` in every channel.
size_t pixelsNear(const std::string& video, int frame, std::array<int, 3> colour) {
  std::string rgb;
  EXPECT_EQ(test::runProgram({"ffmpeg", "-v", "error", "-i", video, "-vf", fmt::format("select=eq(n\\,{})", frame),
                              "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                             &rgb),
            0);
  size_t found = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    bool near = true;
    for (int c = 0; c < 3; ++c) near = near && std::abs(int(uint8_t(rgb[i + c])) - colour[c]) <= 40;
    found += near;
  }
  return found;
}

TEST_F(CaptionOutline, TheRimShowsOnAPictureOfTheWordsOwnColour) {
  struct Case {
    std::string style;
    Json outline;  // null: the style's default
    std::string colour;
    bool rim;
  };
  for (const auto& c : std::vector<Case>{
           {"reels", nullptr, "#ffffff", true},
           {"minimal", nullptr, "#101010", true},  // dark letters get a light rim
           {"reels", false, "#ffffff", false},
           {"subtitle", nullptr, "#ffffff", false},  // its band is the words' ground
           {"subtitle", true, "#ffffff", true},
       }) {
    SCOPED_TRACE(fmt::format("{} outline={} colour={}", c.style, c.outline.dump(), c.colour));
    Json props{{"caption", "Same colour words"}, {"style", c.style}, {"wordDuration", 10},
               {"baseColor", c.colour}, {"highlightColor", c.colour}, {"backgroundColor", c.colour}};
    if (!c.outline.is_null()) props["outline"] = c.outline;
    auto video = service->Render(request("AnimatedCaption", props, {}, "", 30));
    ASSERT_TRUE(video) << video.error().message;
    // A rim contrasts with the letters: black round light ones, white round dark ones.
    const std::array<int, 3> rim = c.colour == "#ffffff" ? std::array{0, 0, 0} : std::array{255, 255, 255};
    const size_t found = pixelsNear(*video, 15, rim);
    if (c.rim) {
      EXPECT_GT(found, 500u);
    } else {
      EXPECT_EQ(found, 0u);
    }
  }
}

}  // namespace
}  // namespace kx::templates
