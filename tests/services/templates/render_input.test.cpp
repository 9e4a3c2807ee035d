// Malformed requests through the page's own door (the bound Render method): each gets a
// clear message, leaves nothing behind, and the next render still works.

#include <cmath>
#include <limits>

#include "core/text.h"
#include "services/templates/render_fixture.h"

namespace kx::templates {
namespace {

namespace fs = std::filesystem;
using RenderInput = test::RenderFixture;

// Each case changes one field of an otherwise shared request and runs against the same service
// instance, so a refusal that damaged the service's state would show up in a later case or in the
// two renders at the end.
TEST_F(RenderInput, EveryMalformedRequestIsRefusedCleanly) {
  // Both entries sit beside the output folder, not in it, so the check below that the output
  // folder is empty still holds.
  fs::create_directories(root.str("folder"));
  fs::create_symlink(root.str("folder"), root.str("folder-link"));
  // 1 MiB of one letter, used below as a template id, a file name and a text.
  const std::string huge(1 << 20, 'x');
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Json base = {{"templateId", "TextOverlay"}, {"outputName", "bad.mp4"}, {"width", 64}, {"height", 64},
               {"durationInFrames", 10}};
  // Works on a copy, so cases don't affect each other. The patch replaces just the keys it names:
  // a case that sets width to "wide" still has height 64 and 10 frames.
  auto with = [&](Json changes) {
    Json request = base;
    request.merge_patch(changes);
    return request;
  };
  struct Case {
    Json request;
    std::string message;  // a prefix for the bridge's type errors
    bool event;           // whether the render saw it (the bridge refuses type errors first)
  };
  // The requests are built in memory, which is what lets NaN and infinity reach the checks: JSON
  // text has no way to write them.
  for (const auto& c : std::vector<Case>{
           {with({{"width", "wide"}}), "invalid arguments for TemplateService.Render: argument 1: ", false},
           {with({{"width", 64.5}}), "invalid arguments for TemplateService.Render: argument 1: ", false},
           {with({{"fps", 1e300}}), "invalid arguments for TemplateService.Render: argument 1: ", false},
           {with({{"props", Json::array({1})}}), "invalid arguments for TemplateService.Render: argument 1: ", false},
           {with({{"assets", {{"imagePath", 7}}}}), "invalid arguments for TemplateService.Render: argument 1: ",
            false},
           // An outside value is echoed cut, never whole.
           {with({{"templateId", huge}}), "unknown template \"" + huge.substr(0, kMaxEchoedChars) + "\"...", true},
           {with({{"templateId", "Slideshow"}}), "unknown template \"Slideshow\"", true},
           {with({{"outputName", huge + ".mp4"}}), "outputName must be a simple .mp4 filename", true},
           {with({{"outputName", "../escape.mp4"}}), "outputName must be a simple .mp4 filename", true},
           {with({{"props", {{"fontSize", nan}}}}), "fontSize must be between 24 and 220", true},
           {with({{"props", {{"fontSize", inf}}}}), "fontSize must be between 24 and 220", true},
           {with({{"props", {{"text", huge}}}}), "text must contain 1 to 500 characters", true},
           {with({{"assets", {{"imagePath", "a.png"}}}}), "asset \"imagePath\" must be an absolute path", true},
           {with({{"assets", {{"imagePath", root.str("missing.png")}}}}),
            "asset \"imagePath\" must be a readable regular file", true},
           {with({{"assets", {{"imagePath", root.str("folder")}}}}),
            "asset \"imagePath\" must be a readable regular file", true},
           {with({{"assets", {{"imagePath", root.str("folder-link")}}}}),
            "asset \"imagePath\" must be a readable regular file", true},
           {with({{"assets", {{"videoPath", asset("clip.mp4")}}}}), "asset \"videoPath\" is not valid for TextOverlay",
            true},
       }) {
    SCOPED_TRACE(c.message.substr(0, 80));
    MethodTable methods;
    service->bindMethods(methods);
    // The sink keeps events for the whole test, so each case is judged by the growth of the list:
    // the five type errors leave it at 0, and the twelve cases after them raise it one by one to
    // 12.
    size_t errorsBefore = errorMessages().size();
    auto refused = methods.call("TemplateService", "Render", Json::array({c.request}));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with(c.message)) << refused.error().message.substr(0, 200);
    auto errors = errorMessages();
    // Has to stop the test on a mismatch, since back() on an empty list is undefined.
    ASSERT_EQ(errors.size(), errorsBefore + (c.event ? 1 : 0));
    if (c.event) {
      EXPECT_EQ(errors.back(), refused.error().message);
    }
    // Stricter than leftovers(), which looks in this folder for staged names alone: a published
    // bad.mp4 would fail here.
    EXPECT_EQ(test::entriesOf(out()), std::set<std::string>{});
    EXPECT_EQ(leftovers(), std::set<std::string>{});
  }
  // One check after the loop covers every case, because the sink still holds all earlier events.
  EXPECT_TRUE(events("template:progress").empty());

  // Text the font cannot show, or shows only left to right, still renders.
  const std::string odd = "tab\there \x01\x7f emoji \xf0\x9f\x98\x80 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";
  // Calls the service directly, without the method table; 10 frames at 30 fps make a third of a
  // second of video.
  auto text = service->Render(request("TextOverlay", {{"text", odd}}, {}, "odd-text.mp4", 10));
  EXPECT_TRUE(text) << text.error().message;
  auto caption = service->Render(request("AnimatedCaption", {{"caption", odd}}, {}, "odd-caption.mp4", 10));
  EXPECT_TRUE(caption) << caption.error().message;
  // The output folder now holds the two published videos, so just the leftovers are compared with
  // the empty set.
  EXPECT_EQ(leftovers(), std::set<std::string>{});
}

}  // namespace
}  // namespace kx::templates
