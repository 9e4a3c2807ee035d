/*
 * Turns render plans into ffmpeg arguments and compares them as text; ffmpeg itself is not
 * started. plan() builds a RenderPlan at 30 frames a second, a builder makes the arguments, and
 * concat() joins the expected middle to the closing arguments from tail(). Inputs are numbered in
 * the order they are added, so labels such as [2:v] shift when an optional input is present or
 * absent. The last tests cover text styles and the refusal of an unknown template.
 */
#include <gtest/gtest.h>

#include "services/templates/compile.h"

namespace kx::templates {
namespace {

const Args kEncoder{"-c:v", "libx264", "-crf", "23", "-preset", "medium", "-pix_fmt", "yuv420p"};

// The default 180 frames last 6 seconds, which is also the default of tail(); a test that changes
// one has to change the other before it compares whole commands.
RenderPlan plan(std::string id, Json props, std::map<std::string, std::string> assets, int frames = 180,
                int width = 1920, int height = 1080) {
  RenderPlan p;
  p.templateId = std::move(id);
  p.width = width, p.height = height, p.fps = 30, p.frames = frames;
  p.seconds = frames / 30.0;
  p.quality = "medium";
  p.outputPath = "/out/x.mp4";
  p.assets = std::move(assets);
  p.props = std::move(props);
  return p;
}

Args tail(const std::string& seconds = "6.000000") {
  Args t{"-t", seconds, "-r", "30"};
  t.insert(t.end(), kEncoder.begin(), kEncoder.end());
  t.insert(t.end(), {"-movflags", "+faststart", "/out/x.mp4"});
  return t;
}

Args concat(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The graph is the argument after "-filter_complex".
std::string graphOf(const Args& args) {
  // A missing flag gives an empty graph, which fails a search for an expected piece but satisfies
  // a check that something is absent.
  auto it = std::find(args.begin(), args.end(), "-filter_complex");
  return it == args.end() ? "" : *(it + 1);
}

// The zoom grows by 0.12 / 180 = 0.00066667 a frame and so reaches 1.12 at the end. The fade out
// starts at 6 - 0.35 = 5.65 seconds. The pattern type none makes ffmpeg take the image path
// literally, so a percent sign in a file name is not read as a sequence number.
TEST(TextOverlayCommand, ImageWithSlowZoom) {
  auto args = textOverlayArgs(plan("TextOverlay", Json::object(), {{"imagePath", "/in/a.png"}}), "/tmp/o/overlay.png", kEncoder);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, concat({"-hide_banner", "-y", "-progress", "pipe:2", "-nostats", "-loop", "1", "-framerate", "30",
                           "-f", "image2", "-pattern_type", "none", "-i", "/in/a.png", "-loop", "1", "-f", "image2",
                           "-pattern_type", "none", "-i", "/tmp/o/overlay.png", "-filter_complex",
                           "[0:v]scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,"
                           "zoompan=z='min(zoom+0.00066667,1.12)':d=180:s=1920x1080:fps=30[base];"
                           "[1:v]format=rgba,fade=t=in:st=0:d=0.35:alpha=1,fade=t=out:st=5.650:d=0.35:alpha=1[text];"
                           "[base][text]overlay=0:0:format=auto[v]",
                           "-map", "[v]"},
                          tail()));
  // Without the movement zoompan stays in the graph with a constant zoom of 1, as it still sets
  // the length, size and frame rate.
  auto still = textOverlayArgs(plan("TextOverlay", {{"kenBurns", false}}, {{"imagePath", "/in/a.png"}}), "/o.png", kEncoder);
  EXPECT_NE(graphOf(*still).find("zoompan=z='1':d=180"), std::string::npos);
}

TEST(TextOverlayCommand, ColourBackground) {
  auto args = textOverlayArgs(plan("TextOverlay", Json::object(), {}), "/tmp/o/overlay.png", kEncoder);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, concat({"-hide_banner", "-y", "-progress", "pipe:2", "-nostats", "-f", "lavfi", "-i",
                           "color=c=0x0d1117:s=1920x1080:r=30:d=6.000000", "-loop", "1", "-f", "image2", "-pattern_type", "none",
                           "-i", "/tmp/o/overlay.png",
                           "-filter_complex",
                           "[1:v]format=rgba,fade=t=in:st=0:d=0.35:alpha=1,fade=t=out:st=5.650:d=0.35:alpha=1[text];"
                           "[0:v][text]overlay=0:0:format=auto[v]",
                           "-map", "[v]"},
                          tail()));
  // A video shorter than the fade never starts fading out before zero.
  auto brief = textOverlayArgs(plan("TextOverlay", Json::object(), {}, 9), "/o.png", kEncoder);
  EXPECT_NE(graphOf(*brief).find("fade=t=out:st=0.000:"), std::string::npos);
}

// The captions are input 1 and the audio file therefore input 2. Both the video and the audio loop
// without end, and the -t in tail() is what stops the output. The sound is taken from the audio
// file and not from the video's own track.
TEST(AnimatedCaptionCommand, VideoAndSeparateAudio) {
  auto args = animatedCaptionArgs(
      plan("AnimatedCaption", {{"caption", "one two three"}}, {{"videoPath", "/in/v.mp4"}, {"audioPath", "/in/a.mp3"}}),
      "/c/captions.pngs", kEncoder);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, concat({"-hide_banner", "-y", "-progress", "pipe:2", "-nostats", "-stream_loop", "-1", "-i", "/in/v.mp4",
                           "-f", "png_pipe", "-framerate", "30/8", "-i", "/c/captions.pngs",
                           "-stream_loop", "-1", "-i", "/in/a.mp3", "-filter_complex",
                           "[0:v]scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080[base];"
                           "[1:v]format=rgba[captions];[base][captions]overlay=0:0:format=auto[captioned]",
                           "-map", "[captioned]", "-map", "2:a:0", "-c:a", "aac", "-b:a", "192k"},
                          tail()));
}

TEST(AnimatedCaptionCommand, OnePictureForEachWordsDuration) {
  for (auto [wordDuration, fps, rate] : std::vector<std::tuple<int, int, std::string>>{{8, 30, "30/8"}, {3, 24, "24/3"}, {30, 60, "60/30"}}) {
    auto p = plan("AnimatedCaption", {{"caption", "a b"}, {"wordDuration", wordDuration}}, {});
    p.fps = fps;
    auto args = animatedCaptionArgs(p, "/c/captions.pngs", kEncoder);
    ASSERT_TRUE(args);
    auto input = std::find(args->begin(), args->end(), "/c/captions.pngs");
    ASSERT_NE(input, args->end());
    EXPECT_EQ(Args(input - 5, input + 1), (Args{"-f", "png_pipe", "-framerate", rate, "-i", "/c/captions.pngs"}));
  }
}

// A video's own sound is mapped with a question mark, which lets ffmpeg go on when the video has
// none. A given audio file is mapped without it, so a file with no sound makes ffmpeg fail. With
// neither, there are no audio arguments at all.
TEST(AnimatedCaptionCommand, SoundComesFromWhatIsGiven) {
  struct Case {
    std::map<std::string, std::string> assets;
    Args audio;
    std::string firstInput;
  };
  for (const auto& c : std::vector<Case>{
           {{}, {}, "color=c=0x000000:s=1920x1080:r=30:d=6.000000"},
           {{{"videoPath", "/v.mp4"}}, {"-map", "0:a?", "-c:a", "aac", "-b:a", "192k"}, "/v.mp4"},
           {{{"audioPath", "/a.wav"}}, {"-map", "2:a:0", "-c:a", "aac", "-b:a", "192k"}, "color=c=0x000000:s=1920x1080:r=30:d=6.000000"},
       }) {
    auto args = animatedCaptionArgs(plan("AnimatedCaption", {{"caption", "solo"}}, c.assets), "/c/captions.pngs", kEncoder);
    ASSERT_TRUE(args);
    auto map = std::find(args->begin(), args->end(), "[captioned]");
    ASSERT_NE(map, args->end());
    EXPECT_EQ(Args(map + 1, args->end() - Args(tail()).size()), c.audio);
    EXPECT_EQ((*args)[std::find(args->begin(), args->end(), "-i") - args->begin() + 1], c.firstInput);
  }
}

// The zoom step is 0.15 / 90 = 0.00166667 for 3 seconds an image. Images overlap by the 0.6 second
// fade, so the second starts at 3 - 0.6 = 2.4 and the third at 2 × 2.4 = 4.8. The key's number
// sets the order, and the audio comes after the images as input 3.
TEST(SlideshowCommand, ThreeImagesWithDefaults) {
  auto args = slideshowArgs(
      plan("KenBurnsSlideshow", Json::object(),
           {{"images.2", "/i/c.png"}, {"images.0", "/i/a.png"}, {"images.1", "/i/b.png"}, {"audioPath", "/m.mp3"}}),
      kEncoder);
  ASSERT_TRUE(args);
  auto chain = [](int i) {
    return fmt::format(
        "[{0}:v]scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=0x000000,"
        "zoompan=z='min(zoom+0.00166667,1.1500)':d=90:s=1920x1080:fps=30,setsar=1,vignette=PI/5[v{0}]",
        i);
  };
  Args expected{"-hide_banner", "-y", "-progress", "pipe:2", "-nostats"};
  for (const char* image : {"/i/a.png", "/i/b.png", "/i/c.png"})
    expected.insert(expected.end(), {"-loop", "1", "-framerate", "30", "-t", "3.000000", "-f", "image2", "-pattern_type",
                                     "none", "-i", image});
  expected.insert(expected.end(), {"-stream_loop", "-1", "-i", "/m.mp3", "-filter_complex",
                                   chain(0) + ";" + chain(1) + ";" + chain(2) +
                                       ";[v0][v1]xfade=transition=fade:duration=0.600:offset=2.400[x1]"
                                       ";[x1][v2]xfade=transition=fade:duration=0.600:offset=4.800[x2]",
                                   "-map", "[x2]", "-map", "3:a:0", "-c:a", "aac", "-b:a", "192k"});
  EXPECT_EQ(*args, concat(expected, tail()));
}

// The lone image has key 7 and still becomes v0: labels follow position, not the number in the
// key. With nothing to fade into, its chain is mapped directly.
TEST(SlideshowCommand, OneImageAndSlides) {
  auto one = slideshowArgs(plan("KenBurnsSlideshow", {{"vignette", false}}, {{"images.7", "/a.png"}}), kEncoder);
  ASSERT_TRUE(one);
  EXPECT_EQ(graphOf(*one).find("xfade"), std::string::npos);
  EXPECT_TRUE(graphOf(*one).ends_with("setsar=1[v0]"));
  EXPECT_EQ(*(std::find(one->begin(), one->end(), "-map") + 1), "[v0]");
  auto slide = slideshowArgs(
      plan("KenBurnsSlideshow", {{"transitionType", "slide"}}, {{"images.1", "/a.png"}, {"images.2", "/b.png"}}), kEncoder);
  EXPECT_NE(graphOf(*slide).find("xfade=transition=slideleft:"), std::string::npos);
}

const SpectrumFiles kSpectrum{"/s/xmap.png", "/s/ymap.png", "/s/paint.png"};

// Inputs run audio 0, cover 1, title 2, maps 3 and 4, paint 5. The spectrum strip is bent into
// place by the two maps, cut at 127 into fully on or off, and used as the alpha of the paint
// picture, so the bars take their colours from there.
TEST(WaveformCommand, CoverAndTitle) {
  auto args = waveformArgs(plan("WaveformVisualizer", Json::object(), {{"audioPath", "/a.wav"}, {"coverImage", "/c.jpg"}}),
                           kSpectrum, "/t/overlay.png", kEncoder);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, concat({"-hide_banner", "-y", "-progress", "pipe:2", "-nostats", "-stream_loop", "-1", "-i", "/a.wav",
                           "-loop", "1", "-f", "image2", "-pattern_type", "none", "-i", "/c.jpg",
                           "-loop", "1", "-f", "image2", "-pattern_type", "none", "-i", "/t/overlay.png",
                           "-f", "image2", "-pattern_type", "none", "-i", "/s/xmap.png",
                           "-f", "image2", "-pattern_type", "none", "-i", "/s/ymap.png",
                           "-f", "image2", "-pattern_type", "none", "-i", "/s/paint.png", "-filter_complex",
                           "color=c=0x0d1117:s=1920x1080:r=30:d=6.000000,format=rgb24[bg];"
                           "[0:a]aresample=48000,aformat=channel_layouts=mono,showfreqs=s=64x1200:r=30:mode=bar:ascale=log:fscale=lin:"
                           "win_size=128:win_func=blackman:averaging=2:minamp=1e-06:colors=white,format=gray[strip];"
                           "[strip][3:v][4:v]remap=format=gray,lut=c0='255*gt(val,127)'[reach];"
                           "[5:v]format=rgba[paint];[paint][reach]alphamerge[visual];"
                           "[1:v]trim=end_frame=1,scale=960:540:force_original_aspect_ratio=decrease[cover];"
                           "[bg][cover]overlay=(W-w)/2:(H-h)/2:format=rgb[covered];"
                           "[covered][visual]overlay=0:0:format=rgb[visualized];"
                           "[2:v]format=rgba[title];[visualized][title]overlay=0:0:format=rgb[v]",
                           "-map", "[v]", "-map", "0:a:0", "-c:a", "aac", "-b:a", "192k"},
                          tail()));
  auto bare = waveformArgs(plan("WaveformVisualizer", Json::object(), {{"audioPath", "/a.wav"}}), kSpectrum,
                           std::nullopt, kEncoder);
  EXPECT_EQ(*(std::find(bare->begin(), bare->end(), "-map") + 1), "[visualized]");
  EXPECT_NE(graphOf(*bare).find("[strip][1:v][2:v]remap"), std::string::npos);
  auto titled = waveformArgs(plan("WaveformVisualizer", Json::object(), {{"audioPath", "/a.wav"}}), kSpectrum, "/t.png",
                             kEncoder);
  EXPECT_NE(graphOf(*titled).find("[1:v]format=rgba[title]"), std::string::npos);
  EXPECT_NE(graphOf(*titled).find("[strip][2:v][3:v]remap"), std::string::npos);
}

TEST(WaveformCommand, SpokesBurstFromBehindARoundCover) {
  auto args = waveformArgs(plan("WaveformVisualizer", {{"mode", "circle"}, {"barCount", 72}},
                                {{"audioPath", "/a.wav"}, {"coverImage", "/c.jpg"}}),
                           kSpectrum, std::nullopt, kEncoder);
  ASSERT_TRUE(args);
  const std::string graph = graphOf(*args);
  // 36% of 1080 is 388.8: a disc 389 pixels across.
  EXPECT_NE(graph.find("[1:v]trim=end_frame=1,scale=389:389:force_original_aspect_ratio=increase,crop=389:389,"
                       "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':"
                       "a='255*clip(194.5-hypot(X+0.5-194.5,Y+0.5-194.5)+0.5,0,1)'[cover]"),
            std::string::npos)
      << graph;
  // Here the bars are laid down first and the cover over them, the reverse of the default mode,
  // where the visual goes over the cover.
  EXPECT_TRUE(graph.ends_with("[bg][visual]overlay=0:0:format=rgb[burst];"
                              "[burst][cover]overlay=(W-w)/2:(H-h)/2:format=rgb[visualized]"))
      << graph;
  // 72 bars get a strip 128 wide and a window of 256, both double the default's 64 and 128. The
  // window is twice the strip because a transform yields about half as many frequencies as it
  // takes samples.
  EXPECT_NE(graph.find("showfreqs=s=128x1200:r=30:mode=bar:ascale=log:fscale=lin:win_size=256:"), std::string::npos);
}

TEST(TextStyles, WhatEachTemplateAsksToDraw) {
  // The title size is the height divided by 18 and rounded down: 1920 / 18 = 106.67 gives 106. At
  // 480 that would be 26, so the smallest size of 32 applies.
  for (auto [height, size] : std::vector<std::pair<int, int>>{{1920, 106}, {1080, 60}, {720, 40}, {480, 32}}) {
    auto props = *readWaveformProps(Json::object());
    EXPECT_EQ(titleStyle(plan("WaveformVisualizer", {}, {}, 180, 1080, height), props).fontSize, size) << height;
  }
  for (auto [style, size] : std::vector<std::pair<std::string, int>>{{"tiktok", 64}, {"reels", 56}, {"minimal", 44}, {"subtitle", 38}}) {
    EXPECT_EQ(captionStyle(*readCaptionProps({{"caption", "a"}, {"style", style}})).fontSize, size) << style;
  }
  // A fractional size is cut, not rounded, so 99.9 gives 99. The gradient replaces the default
  // white with its own two colours, and without it gradientEnd stays empty.
  auto gradient = headlineStyle(*readTextOverlayProps({{"gradient", true}, {"fontSize", 99.9}, {"fontWeight", "400"}}));
  EXPECT_EQ(gradient.fontSize, 99);
  EXPECT_FALSE(gradient.bold);
  EXPECT_EQ(gradient.color, (Rgba{0x64, 0xff, 0xda, 255}));
  EXPECT_EQ(gradient.gradientEnd, (Rgba{0x48, 0xb8, 0xe0, 255}));
  auto plain = headlineStyle(*readTextOverlayProps(Json::object()));
  EXPECT_TRUE(plain.bold);
  EXPECT_EQ(plain.color, (Rgba{255, 255, 255, 255}));
  EXPECT_FALSE(plain.gradientEnd);
}

TEST(Compile, RefusesAnUnknownTemplate) {
  auto result = compile(plan("Nope", Json::object(), {}), {{}, kEncoder});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "unsupported template");
}

}  // namespace
}  // namespace kx::templates
