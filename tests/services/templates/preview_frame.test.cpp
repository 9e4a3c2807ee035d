// A template's picture at one instant through TemplateService on the real ffmpeg: the
// same picture as the rendered video at that instant, refused instants, and a newer
// preview cancelling an older one while renders keep their own slot.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/sha256.h"
#include "services/templates/compile.h"
#include "services/templates/preview_frame.h"
#include "services/templates/render_fixture.h"
#include "support/file_io.h"

namespace kx::templates {
namespace {

namespace fs = std::filesystem;
using test::RenderFixture;

using Pixels = std::string;  // rgb24, row after row

// Raw RGB of one picture: a PNG file, or frame `frame` of a video.
Pixels rgbOf(const std::string& path, std::optional<int64_t> frame = std::nullopt) {
  std::vector<std::string> argv{"ffmpeg", "-v", "error", "-i", path};
  if (frame) append(argv, {"-vf", fmt::format("select=eq(n\\,{})", *frame)});
  append(argv, {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  std::string out;
  EXPECT_EQ(test::runProgram(argv, &out), 0) << path;
  return out;
}

double meanAbsoluteDifference(const Pixels& a, const Pixels& b) {
  EXPECT_EQ(a.size(), b.size());
  if (a.empty() || a.size() != b.size()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
  return sum / double(a.size());
}

// The PNG of a data address, written where ffmpeg can read it.
std::string pngFile(const std::string& address, const std::string& path) {
  constexpr std::string_view prefix = "data:image/png;base64,";
  EXPECT_TRUE(address.starts_with(prefix)) << address.substr(0, 40);
  auto bytes = base64Decode(std::string_view(address).substr(std::min(prefix.size(), address.size())));
  EXPECT_TRUE(bytes) << bytes.error().message;
  test::writeBytes(path, bytes.value_or(""));
  return path;
}

// ffmpeg processes of this test: their command line names a file of its own folder.
size_t ffmpegNaming(const std::string& text) {
  size_t found = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = test::readAll(entry.path() / "cmdline");
    if (fs::path(cmdline.substr(0, cmdline.find('\0'))).filename() == "ffmpeg" && cmdline.find(text) != std::string::npos) {
      ++found;
    }
  }
  return found;
}

// The environment of a preview's ffmpeg (one that runs a filter graph) of this test, its
// "NAME=value" entries joined by line feeds; empty when none runs.
std::string previewEnvironmentNaming(const std::string& text) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string cmdline = test::readAll(entry.path() / "cmdline");
    bool graph = cmdline.find(std::string_view("\0-filter_complex\0", 17)) != std::string::npos;
    if (fs::path(cmdline.substr(0, cmdline.find('\0'))).filename() == "ffmpeg" && graph &&
        cmdline.find(text) != std::string::npos) {
      std::string environment = test::readAll(entry.path() / "environ");
      std::replace(environment.begin(), environment.end(), '\0', '\n');
      return environment;
    }
  }
  return "";
}

bool waitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

using PreviewFrame = RenderFixture;

TEST_F(PreviewFrame, ShowsWhatTheRenderedVideoShowsAtThatInstant) {
  struct Case {
    std::string id;
    Json props;
    std::map<std::string, std::string> assets;
    std::vector<double> instants;
  };
  // The instants fall on fades, zooms and a transition, where a neighbouring frame differs.
  for (const auto& c : std::vector<Case>{
           {"TextOverlay", {{"text", "Hello\nworld"}, {"gradient", true}}, {}, {0.1, 1.0, 1.9}},
           {"TextOverlay", {{"text", "Zoom"}, {"kenBurns", true}}, {{"imagePath", "a.png"}}, {0.2, 1.5}},
           {"KenBurnsSlideshow", {{"secondsPerImage", 1.2}, {"transitionDuration", 0.4}},
            {{"images.0", "a.png"}, {"images.1", "b.jpg"}}, {0.5, 0.9, 1.95}},
           {"WaveformVisualizer", {{"title", "Tone"}}, {{"audioPath", "tone.wav"}}, {1.3}},
           {"WaveformVisualizer", {{"barCount", 16}}, {{"audioPath", "tone.wav"}, {"coverImage", "b.jpg"}}, {0.8}},
           {"WaveformVisualizer", {{"mode", "circle"}}, {{"audioPath", "tone.wav"}, {"coverImage", "b.jpg"}}, {1.1}},
           {"AnimatedCaption", {{"caption", "one two three four"}, {"wordDuration", 12}}, {}, {0.7}},
           {"AnimatedCaption", {{"caption", "rims on white"}, {"style", "minimal"}, {"backgroundColor", "#ffffff"}},
            {}, {0.5}},
       }) {
    SCOPED_TRACE(c.id + " " + c.props.dump());
    auto r = request(c.id, c.props, c.assets, "");
    r.quality = "high";  // the comparison measures the preview, not the encoder's losses
    auto video = service->Render(r);
    ASSERT_TRUE(video) << video.error().message;
    for (double at : c.instants) {
      SCOPED_TRACE(at);
      auto address = service->RenderPreviewFrame(r, at);
      ASSERT_TRUE(address) << address.error().message;
      Pixels preview = rgbOf(pngFile(*address, root.str("preview.png")));
      ASSERT_EQ(preview.size(), 320u * 568u * 3u);
      auto frame = static_cast<int64_t>(std::floor(at * 30 + 1e-6));
      EXPECT_LE(meanAbsoluteDifference(preview, rgbOf(*video, frame)), 2.0)
          << "the frames before and after: " << meanAbsoluteDifference(preview, rgbOf(*video, frame - 1)) << ", "
          << meanAbsoluteDifference(preview, rgbOf(*video, frame + 1));
    }
  }
  EXPECT_EQ(leftovers(), std::set<std::string>{});
}

TEST_F(PreviewFrame, TheComparisonTellsNeighbouringInstantsApart) {
  // Half-way through the fade-in against the full headline: the measure used above sees it.
  auto r = request("TextOverlay", {{"text", "Hello"}, {"textColor", "#ffffff"}}, {}, "");
  r.quality = "high";
  auto video = service->Render(r);
  ASSERT_TRUE(video) << video.error().message;
  auto address = service->RenderPreviewFrame(r, 0.15);
  ASSERT_TRUE(address) << address.error().message;
  EXPECT_GT(meanAbsoluteDifference(rgbOf(pngFile(*address, root.str("p.png"))), rgbOf(*video, 30)), 2.0);
}

TEST_F(PreviewFrame, RefusesInstantsOutsideTheVideo) {
  auto r = request("TextOverlay", {{"text", "Hi"}}, {}, "", 60);  // 2 s
  struct Case {
    double seconds;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {-0.5, "preview time must be at least 0 seconds, not -0.5"},
           {std::numeric_limits<double>::quiet_NaN(), "preview time must be a number of seconds"},
           {std::numeric_limits<double>::infinity(), "preview time must be at least 0 seconds, not inf"},
           {2.0, "preview time 2.000 s is past the end of the video, which lasts 2.000 s"},
           {7.25, "preview time 7.250 s is past the end of the video, which lasts 2.000 s"},
       }) {
    auto refused = service->RenderPreviewFrame(r, c.seconds);
    ASSERT_FALSE(refused) << c.seconds;
    EXPECT_EQ(refused.error().message, c.message);
  }
  // The last frame's instant is inside; the request's own faults come first as in a render.
  EXPECT_TRUE(service->RenderPreviewFrame(r, 59.0 / 30));
  auto bad = r;
  bad.fps = 500;
  EXPECT_EQ(service->RenderPreviewFrame(bad, 0).error().message, "fps must be between 1 and 120");
  EXPECT_EQ(events("template:error").size(), 0u);
}

TEST_F(PreviewFrame, ANewerRequestCancelsTheRunningOne) {
  // A slideshow's late instant runs its graph from the start: long enough to be overtaken.
  fs::copy_file(asset("a.png"), root.str("slow.png"));
  std::map<std::string, std::string> images;
  for (int i = 0; i < 4; ++i) images[fmt::format("images.{}", i)] = root.str("slow.png");
  auto slow = request("KenBurnsSlideshow", {{"secondsPerImage", 8}}, images, "", 900);
  slow.width = 1080, slow.height = 1920;
  auto first = std::async(std::launch::async, [&] { return service->RenderPreviewFrame(slow, 29.5); });
  ASSERT_TRUE(waitFor([&] { return ffmpegNaming(root.str("slow.png")) > 0; }));
  // The preview's ffmpeg (after the one that checks the images) runs with its frames in huge pages.
  std::string environment;
  ASSERT_TRUE(waitFor([&] { return !(environment = previewEnvironmentNaming(root.str("slow.png"))).empty(); }));
  EXPECT_NE(environment.find("GLIBC_TUNABLES=glibc.malloc.hugetlb=1\n"), std::string::npos) << environment;

  auto second = service->RenderPreviewFrame(request("TextOverlay", {{"text", "Now"}}, {}, ""), 0.5);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_TRUE(second->starts_with("data:image/png;base64,"));
  auto overtaken = first.get();
  ASSERT_FALSE(overtaken);
  EXPECT_EQ(overtaken.error().message, "preview frame cancelled");
  EXPECT_TRUE(waitFor([&] { return ffmpegNaming(root.str("slow.png")) == 0; }));
  EXPECT_EQ(leftovers(), std::set<std::string>{});
}

TEST_F(PreviewFrame, WorksWhileARenderRunsAndLeavesItAlone) {
  // Long enough that it still runs when the preview is done.
  auto long_ = request("TextOverlay", {{"text", "Rendering"}}, {}, "long.mp4", 3000);
  long_.width = 1080, long_.height = 1920, long_.quality = "high";
  auto rendering = renderInBackground(long_);
  ASSERT_TRUE(awaitProgress(1));
  auto frame = service->RenderPreviewFrame(request("TextOverlay", {{"text", "Meanwhile"}}, {}, ""), 1.0);
  ASSERT_TRUE(frame) << frame.error().message;
  EXPECT_EQ(events("template:done").size(), 0u);  // still rendering
  ASSERT_TRUE(service->Cancel());
  EXPECT_EQ(rendering.get().error().message, "render cancelled");
}

TEST(PreviewEnvironment, AsksForHugePagesAfterTheCallersOwnTunables) {
  using Env = std::vector<std::string>;
  EXPECT_EQ(previewEnvironment(nullptr), Env{"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"});
  EXPECT_EQ(previewEnvironment(""), Env{"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"});
  EXPECT_EQ(previewEnvironment("glibc.malloc.arena_max=2"),
            Env{"GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"});
  // The caller's own choice stands, whichever it is.
  EXPECT_EQ(previewEnvironment("glibc.malloc.hugetlb=0"), Env{});
}

TEST(PreviewFrameArgs, KeepsTheGraphAndTakesOnePictureAtTheFrameTime) {
  RenderPlan plan;
  plan.templateId = "KenBurnsSlideshow";
  plan.fps = 30, plan.frames = 90, plan.seconds = 3;
  plan.assets = {{"images.0", "/in/a.png"}};
  Args render = commandHead();
  append(render, {"-loop", "1", "-framerate", "30", "-t", "3.000000", "-i", "/in/a.png", "-filter_complex", "[0:v]null[v0]",
                  "-map", "[v0]", "-t", "3.000000", "-r", "30", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags",
                  "+faststart", "/o.mp4"});
  auto args = previewFrameArgs(render, plan, 64);
  ASSERT_TRUE(args) << args.error().message;
  // 64 / 30 s, in whole microseconds rounded down; the encoder's pixel format before RGB.
  EXPECT_EQ(*args, (Args{"-hide_banner", "-nostats", "-loglevel", "error", "-loop", "1", "-framerate", "30", "-t",
                         "3.000000", "-i", "/in/a.png", "-filter_complex", "[0:v]null[v0];[v0]format=yuv420p[preview]",
                         "-map", "[preview]", "-ss",
                         "2.133333", "-frames:v", "1", "-pix_fmt", "rgb24", "-c:v", "png", "-compression_level", "1",
                         "-f", "image2pipe", "pipe:1"}));

  // A headline over a colour: the colour is one picture at the instant, and the looped
  // headline becomes its one picture of that instant at 25 a second, frame 37 (1.48 s) for
  // frame 45 at 30 (an encoder without a pixel format of its own leaves the graph as it is).
  plan.templateId = "TextOverlay";
  plan.assets.clear();
  render = commandHead();
  append(render, {"-f", "lavfi", "-i", "color=c=black", "-loop", "1", "-i", "/t/overlay.png", "-filter_complex", "g",
                  "-map", "[v]", "-t", "3.000000", "/o.mp4"});
  args = previewFrameArgs(render, plan, 45);
  ASSERT_TRUE(args) << args.error().message;
  EXPECT_EQ(*args, (Args{"-hide_banner", "-nostats", "-loglevel", "error", "-copyts", "-f", "lavfi", "-itsoffset",
                         "1.500000", "-i", "color=c=black,trim=end_frame=1", "-itsoffset", "1.480000", "-i",
                         "/t/overlay.png", "-filter_complex", "g", "-map", "[v]", "-ss", "1.500000", "-frames:v", "1",
                         "-pix_fmt", "rgb24", "-c:v", "png", "-compression_level", "1", "-f", "image2pipe", "pipe:1"}));

  // A still with a rate of its own is stamped at that rate's picture: frame 46 at 30 is
  // picture 18 at 12 a second, 1.5 s; a rate that is not a whole number is refused.
  render = commandHead();
  append(render, {"-f", "lavfi", "-i", "color=c=black", "-loop", "1", "-framerate", "12", "-i", "/t/overlay.png",
                  "-filter_complex", "g", "-map", "[v]", "/o.mp4"});
  args = previewFrameArgs(render, plan, 46);
  ASSERT_TRUE(args) << args.error().message;
  EXPECT_EQ(Args(args->begin() + 5, args->begin() + 15),
            (Args{"-f", "lavfi", "-itsoffset", "1.533333", "-i", "color=c=black,trim=end_frame=1", "-framerate", "12",
                  "-itsoffset", "1.500000"}));
  *std::find(render.begin(), render.end(), "12") = "12/5";
  EXPECT_EQ(previewFrameArgs(render, plan, 46).error().message,
            "the compiled command has a still at a rate of 12/5, not a whole number of pictures a second");

  EXPECT_FALSE(previewFrameArgs({"-y", "-i", "/a.png", "/o.mp4"}, plan, 0));
}

}  // namespace
}  // namespace kx::templates
