// A full render of each template at 1080 × 1920, 30 fps, 6 s through TemplateService,
// beside the bare ffmpeg run of the same compiled command, alternating in one run so both
// see the same machine load. Target: render wall ≤ 1.15 × bare ffmpeg (the rest is
// validation, drawing, staging, archiving and hashing). Counters: bare_s and the ratio;
// realtime is video seconds per wall second of the render.
// Command: ./build/kadrilux_bench --benchmark_filter=TemplateRender

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stop_token>

#include "core/files.h"
#include "core/process.h"
#include "host/assets.h"
#include "services/ffmpeg/encoder.h"
#include "services/templates/compile.h"
#include "services/templates/service.h"
#include "services/templates/validate.h"

namespace {

using namespace kx;
using namespace kx::templates;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Stage {
  std::string root = *createUniqueDir(*privateTempDir(), "render-bench-");
  FrontendEvents events;
  std::shared_ptr<FFmpegService> ffmpeg;
  fileaccess::Manager files = *fileaccess::Manager::New(root + "/data");
  MediaAllowList allowList;
  FontFiles fonts{*assets::embedded("/kadrilux/fonts/Inter-Regular.otf"),
                  *assets::embedded("/kadrilux/fonts/Inter-Bold.otf")};
  std::unique_ptr<TemplateService> service;

  Stage() {
    FFmpegSettings settings;
    settings.downloadDir = root + "/bin";
    ffmpeg = std::make_shared<FFmpegService>(events, settings);
    (void)ffmpeg->startup();
    (void)ffmpeg->WaitReady(std::stop_token{});
    service = std::make_unique<TemplateService>(TemplateServiceDeps{.ffmpeg = ffmpeg,
                                                                    .allowList = allowList,
                                                                    .fileAccess = files,
                                                                    .events = events,
                                                                    .opener = nullptr,
                                                                    .fonts = fonts,
                                                                    .outputDir = root + "/out"});
    (void)service->startup();
    make({"-f", "lavfi", "-i", "testsrc2=s=1920x1080", "-frames:v", "1", media("a.png")});
    make({"-f", "lavfi", "-i", "testsrc=s=1080x1920", "-frames:v", "1", media("b.jpg")});
    make({"-f", "lavfi", "-i", "sine=frequency=440:duration=6", media("tone.wav")});
    make({"-f", "lavfi", "-i", "testsrc2=s=1080x1920:r=30:d=6", "-c:v", "libx264", "-preset", "ultrafast",
          "-pix_fmt", "yuv420p", media("clip.mp4")});
  }
  ~Stage() {
    ffmpeg->shutdown();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::string media(const std::string& name) const { return root + "/" + name; }
  bool make(std::vector<std::string> args) const {
    args.insert(args.begin(), {ffmpeg->FFmpegPath(), "-hide_banner", "-loglevel", "error", "-y"});
    return run(args);
  }
  static bool run(const std::vector<std::string>& argv) {
    auto done = runProcess({.argv = argv, .onStderrLine = [](std::string_view) {}});
    return done && done->ok();
  }
};

Stage& stage() {
  static Stage instance;
  return instance;
}

RenderRequest fullRequest(const std::string& id, const std::string& outputName) {
  Stage& s = stage();
  RenderRequest r{.templateId = id, .outputName = outputName, .width = 1080, .height = 1920, .fps = 30,
                  .durationInFrames = 180};
  if (id == "TextOverlay") {
    r.props = {{"text", "Six seconds\nof headline"}, {"gradient", true}};
    r.assets = {{"imagePath", s.media("a.png")}};
  } else if (id == "AnimatedCaption") {
    r.props = {{"caption", "every word of this caption lights up in turn over the clip"}};
    r.assets = {{"videoPath", s.media("clip.mp4")}, {"audioPath", s.media("tone.wav")}};
  } else if (id == "KenBurnsSlideshow") {
    r.assets = {{"images.0", s.media("a.png")}, {"images.1", s.media("b.jpg")}, {"audioPath", s.media("tone.wav")}};
  } else {
    r.props = {{"title", "Tone"}};
    r.assets = {{"audioPath", s.media("tone.wav")}, {"coverImage", s.media("b.jpg")}};
  }
  return r;
}

void removeOutput(const std::string& path) {
  for (const char* suffix : {"", ".provenance.json", ".provenance"}) fs::remove_all(path + suffix);
}

void BM_TemplateRender(benchmark::State& state, std::string id) {
  Stage& s = stage();
  double bare = 0, render = 0;
  for (auto _ : state) {
    auto plan = validateRequest(fullRequest(id, "bare.mp4"), {.outputDir = s.root + "/out", .ffmpegPath = s.ffmpeg->FFmpegPath()});
    if (!plan) return state.SkipWithError(plan.error().message.c_str());
    auto command = compile(*plan, {s.fonts, ffmpeg::EncoderArgs(plan->quality, false)});
    if (!command) return state.SkipWithError(command.error().message.c_str());
    std::vector<std::string> argv{s.ffmpeg->FFmpegPath()};
    argv.insert(argv.end(), command->args.begin(), command->args.end());
    auto t0 = Clock::now();
    if (!Stage::run(argv)) return state.SkipWithError("bare ffmpeg failed");
    auto t1 = Clock::now();
    removeOutput(plan->outputPath);

    auto rendered = s.service->Render(fullRequest(id, "rendered.mp4"));
    auto t2 = Clock::now();
    if (!rendered) return state.SkipWithError(rendered.error().message.c_str());
    removeOutput(*rendered);

    double renderSeconds = std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(renderSeconds);
    bare += std::chrono::duration<double>(t1 - t0).count();
    render += renderSeconds;
  }
  state.counters["bare_s"] = bare / double(state.iterations());
  state.counters["render_s"] = render / double(state.iterations());
  state.counters["ratio"] = render / bare;
  state.counters["realtime"] = 6.0 * double(state.iterations()) / render;
}

#define TEMPLATE_RENDER(id) \
  BENCHMARK_CAPTURE(BM_TemplateRender, id, std::string(#id))->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond)
TEMPLATE_RENDER(TextOverlay);
TEMPLATE_RENDER(AnimatedCaption);
TEMPLATE_RENDER(KenBurnsSlideshow);
TEMPLATE_RENDER(WaveformVisualizer);

}  // namespace
