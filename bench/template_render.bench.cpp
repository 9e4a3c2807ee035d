// A full render of each template at 1080 × 1920, 30 fps, 6 s through TemplateService,
// beside the bare ffmpeg run of the same compiled command, alternating in one run so both
// see the same machine load. Target: render wall ≤ 1.15 × bare ffmpeg (the rest is
// validation, drawing, staging, archiving and hashing). Counters: bare_s and the ratio;
// realtime is video seconds per wall second of the render.
// Command: ./build/kadrilux_bench --benchmark_filter=TemplateRender
//
// CaptionFiftyWords: the compiled command of a 50-word AnimatedCaption at 1080 × 1920
// (8 frames a word, over a video with separate sound) run bare, beside the command with
// one looped input per word that the graph used before, alternating in one run. Counters:
// ffmpeg's peak resident memory (peak_mb, from wait4) and wall time (wall_s) of each, and
// their ratios. Targets: peak_mb < 600 and wall_ratio ≤ 0.5.
// Command: ./build/kadrilux_bench --benchmark_filter=CaptionFiftyWords
//
// PreviewFrame: TemplateService.RenderPreviewFrame of a 1080 × 1920, 6 s TextOverlay (a
// two-line gradient headline over a colour) at 3 s, the whole call: validation, drawing
// the headline, the one-frame ffmpeg run and the data address. Target ≤ 400 ms.
// Command: ./build/kadrilux_bench --benchmark_filter=PreviewFrame

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <stop_token>

#include "core/files.h"
#include "core/process.h"
#include "app/fonts.h"
#include "services/ffmpeg/encoder.h"
#include "services/templates/compile.h"
#include "services/templates/png.h"
#include "services/templates/service.h"
#include "services/templates/validate.h"

// Measures template rendering against ffmpeg runs started directly, all on one shared stage that
// owns a temporary folder, a ready ffmpeg service, a template service and small generated media. A
// request built from that media is validated into a plan and compiled into ffmpeg arguments, which
// are run as they are; the service is handed the request itself and does the whole job. The two
// comparisons report times they take themselves, while the preview is timed by the library. Any
// failed step skips the benchmark before its counters are worked out.
extern char** environ;

namespace {

using namespace kx;
using namespace kx::templates;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Members are built in the order declared and destroyed in reverse. The root must come first
// because the data folder is created under it, and the service comes last so that everything
// handed to it is built before it and outlives it.
struct Stage {
  std::string root = *createUniqueDir(*privateTempDir(), "render-bench-");
  FrontendEvents events;
  std::shared_ptr<FFmpegService> ffmpeg;
  fileaccess::Manager files = *fileaccess::Manager::New(root + "/data");
  MediaAllowList allowList;
  FontFiles fonts = assets::programFonts().value();
  std::unique_ptr<TemplateService> service;

  // The order matters: ffmpeg has to be found and ready before the media can be made, since make
  // asks the service for the program's path. The stop token given to WaitReady has no source, so
  // nothing can cut that wait short.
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
    // The first still is landscape and the second portrait, so a 1080 × 1920 render meets both
    // shapes. The tone and the clip each last 6 s, and the clip at 30 fps has 180 frames, the
    // length fullRequest asks for. The clip has no sound track, which is why the captions take
    // their sound from the tone.
    make({"-f", "lavfi", "-i", "testsrc2=s=1920x1080", "-frames:v", "1", media("a.png")});
    make({"-f", "lavfi", "-i", "testsrc=s=1080x1920", "-frames:v", "1", media("b.jpg")});
    make({"-f", "lavfi", "-i", "sine=frequency=440:duration=6", media("tone.wav")});
    make({"-f", "lavfi", "-i", "testsrc2=s=1080x1920:r=30:d=6", "-c:v", "libx264", "-preset", "ultrafast",
          "-pix_fmt", "yuv420p", media("clip.mp4")});
  }
  // The body runs before any member is destroyed, so ffmpeg is shut down and the folder deleted
  // while the services still exist. The error code keeps a failed deletion from throwing out of
  // the destructor.
  ~Stage() {
    ffmpeg->shutdown();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::string media(const std::string& name) const { return root + "/" + name; }
  // Takes the arguments by value because it puts the program and common options in front of them.
  // The -y option lets ffmpeg overwrite without asking.
  bool make(std::vector<std::string> args) const {
    args.insert(args.begin(), {ffmpeg->FFmpegPath(), "-hide_banner", "-loglevel", "error", "-y"});
    return run(args);
  }
  // Success needs both a result from runProcess and a good end of the program. Stderr lines go to
  // a handler that drops them.
  static bool run(const std::vector<std::string>& argv) {
    auto done = runProcess({.argv = argv, .onStderrLine = [](std::string_view) {}});
    return done && done->ok();
  }
};

// Built on the first call, so a run filtered to other benchmarks never makes the media. Each
// benchmark calls it before its loop, which keeps the setup out of the timings.
Stage& stage() {
  static Stage instance;
  return instance;
}

// The length is 180 frames / 30 fps = 6 s. The last branch takes every id not named above it, so a
// new template needs a branch of its own unless it accepts a title, a sound and a cover. The
// caller picks the output name so that the bare and the full render do not share a file.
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

// The empty suffix is the video itself. Removing a path that does not exist is no error, so this
// also serves runs that left no record beside the video.
void removeOutput(const std::string& path) {
  for (const char* suffix : {"", ".provenance.json", ".provenance"}) fs::remove_all(path + suffix);
}

void BM_TemplateRender(benchmark::State& state, std::string id) {
  Stage& s = stage();
  double bare = 0, render = 0;
  for (auto _ : state) {
    // Validation and compilation come before the first clock reading, so the bare figure holds
    // just the ffmpeg run.
    auto plan = validateRequest(fullRequest(id, "bare.mp4"), {.outputDir = s.root + "/out", .ffmpegPath = s.ffmpeg->FFmpegPath()});
    if (!plan) return state.SkipWithError(plan.error().message.c_str());
    auto command = compile(*plan, {s.fonts, ffmpeg::currentEncoderArgs(plan->quality, false)});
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
    // The render's time alone becomes the benchmark's reported time; the bare run shows up in the
    // counters.
    state.SetIterationTime(renderSeconds);
    bare += std::chrono::duration<double>(t1 - t0).count();
    render += renderSeconds;
  }
  state.counters["bare_s"] = bare / double(state.iterations());
  state.counters["render_s"] = render / double(state.iterations());
  // Dividing the sums gives the same ratio as dividing the averages. For example, 10 s bare and 11
  // s rendered give 1.1, and a realtime of 6 / 11, about 0.55.
  state.counters["ratio"] = render / bare;
  state.counters["realtime"] = 6.0 * double(state.iterations()) / render;
}

// One ffmpeg run with its peak resident memory, as the kernel counted it for the child.
struct Measured {
  bool ok = false;
  double seconds = 0;
  double peakMb = 0;
};

// Starts the program directly instead of through runProcess, because the peak memory has to come
// from waiting on this very child. The pointers borrow from argv, and posix_spawn does not search
// the PATH, so the first argument must be a path. A failed spawn or wait returns the defaults,
// with ok false.
Measured runMeasured(const std::vector<std::string>& argv) {
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would keep the largest peak
  // of all children waited for and blur the two commands. Linux counts the peak in KiB, so 614400
  // / 1024 gives 600.
  if (::wait4(pid, &status, 0, &usage) != pid) return {};
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, std::chrono::duration<double>(Clock::now() - start).count(),
          double(usage.ru_maxrss) / 1024};
}

RenderRequest fiftyWords() {
  Stage& s = stage();
  std::string caption;
  // Every third word, from the first, gets a longer form: longword0 word1 word2 longword3. At 8
  // frames a word, 50 words fill exactly the 400 frames asked for below, about 13.3 s, which is
  // more than twice the length of the clip and the tone.
  for (int i = 0; i < 50; ++i) caption += fmt::format("{}word{} ", i % 3 ? "" : "long", i);
  return RenderRequest{.templateId = "AnimatedCaption", .props = {{"caption", caption}},
                       .assets = {{"videoPath", s.media("clip.mp4")}, {"audioPath", s.media("tone.wav")}},
                       .outputName = "caption.mp4", .width = 1080, .height = 1920, .fps = 30,
                       .durationInFrames = 400};
}

// The command as it was built before the word frames became one input: each word's frame
// a looped input of its own, shown by an overlay enabled over its window.
Args loopedInputsCommand(const RenderPlan& plan, const ScratchFolder& folder) {
  Stage& s = stage();
  auto props = *readCaptionProps(plan.props);
  CaptionStyle style = captionStyle(props);
  Face face = *Face::open(style.style == "minimal" || style.style == "subtitle" ? s.fonts.regular : s.fonts.bold,
                          style.fontSize);
  CaptionLayout layout(face, props.caption, plan.width, plan.height, style);
  Args args = commandHead();
  // The clip is repeated without end because it is shorter than the caption. It is input 0, the
  // word frames are inputs 1 to n, and the sound comes after them as n + 1, so for 50 words it is
  // input 51. The filter labels and the maps below rely on this order.
  append(args, {"-stream_loop", "-1", "-i", *plan.asset("videoPath")});
  const size_t n = layout.wordCount();
  for (size_t i = 0; i < n; ++i) {
    std::string frame = folder.file(fmt::format("caption-{:03}.png", i));
    (void)writePng(layout.draw(i), frame);
    append(args, {"-loop", "1", "-framerate", std::to_string(plan.fps), "-i", frame});
  }
  append(args, {"-stream_loop", "-1", "-i", *plan.asset("audioPath")});
  std::vector<std::string> parts{
      fmt::format("[0:v]scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1}[base]", plan.width, plan.height)};
  // Frames become seconds here: 8 / 30 is about 0.267, so the second word shows from about 0.267
  // to 0.533.
  const double word = double(props.wordDuration) / plan.fps;
  std::string previous = "base";
  for (size_t i = 0; i < n; ++i) {
    // The last word stays until the plan's end, whatever the word length adds up to.
    double end = i + 1 == n ? plan.seconds : double(i + 1) * word;
    parts.push_back(fmt::format("[{}:v]format=rgba[caption{}]", i + 1, i));
    // Each overlay draws on the result of the one before, base to captioned0 to captioned1 and so
    // on. After the loop, previous names the finished picture, which is the stream mapped to the
    // output; without words it would still be base.
    parts.push_back(fmt::format("[{}][caption{}]overlay=0:0:format=auto:enable='between(t,{},{})'[captioned{}]", previous,
                                i, fixed(double(i) * word, 6), fixed(end, 6), i));
    previous = fmt::format("captioned{}", i);
  }
  append(args, {"-filter_complex", fmt::format("{}", fmt::join(parts, ";")), "-map", "[" + previous + "]", "-map",
                fmt::format("{}:a:0", n + 1), "-c:a", "aac", "-b:a", "192k"});
  appendTail(args, plan, ffmpeg::currentEncoderArgs(plan.quality, false));
  return args;
}

void BM_CaptionFiftyWords(benchmark::State& state) {
  Stage& s = stage();
  Measured one, looped;
  for (auto _ : state) {
    auto plan = validateRequest(fiftyWords(), {.outputDir = s.root + "/out", .ffmpegPath = s.ffmpeg->FFmpegPath()});
    if (!plan) return state.SkipWithError(plan.error().message.c_str());
    auto command = compile(*plan, {s.fonts, ffmpeg::currentEncoderArgs(plan->quality, false)});
    if (!command) return state.SkipWithError(command.error().message.c_str());
    auto folder = ScratchFolder::create("kadrilux-bench-");
    if (!folder) return state.SkipWithError(folder.error().message.c_str());
    // The looped command reads its word frames from the folder, which therefore has to stay in
    // scope until both runs are over.
    Args loopedInputs = loopedInputsCommand(*plan, *folder);
    for (auto [args, result] : {std::pair{&command->args, &one}, std::pair{&loopedInputs, &looped}}) {
      Args argv{s.ffmpeg->FFmpegPath()};
      argv.insert(argv.end(), args->begin(), args->end());
      *result = runMeasured(argv);
      // Both commands come from the same plan and write the same path, so the output is removed
      // after each run, and before the check so that a failed run leaves nothing behind.
      removeOutput(plan->outputPath);
      if (!result->ok) return state.SkipWithError("ffmpeg failed");
    }
    // The reported time is that of the single-input command; the looped one appears in the
    // counters.
    state.SetIterationTime(one.seconds);
  }
  state.counters["peak_mb"] = one.peakMb;
  state.counters["wall_s"] = one.seconds;
  state.counters["looped_peak_mb"] = looped.peakMb;
  state.counters["looped_wall_s"] = looped.seconds;
  // Values below 1 favour the single input: 300 against 1200 gives 0.25.
  state.counters["peak_ratio"] = one.peakMb / looped.peakMb;
  state.counters["wall_ratio"] = one.seconds / looped.seconds;
}
BENCHMARK(BM_CaptionFiftyWords)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The one argument serves as the case name and, turned into a string, as the template id, so it
// must be spelled exactly as fullRequest expects.
#define TEMPLATE_RENDER(id) \
  BENCHMARK_CAPTURE(BM_TemplateRender, id, std::string(#id))->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond)
TEMPLATE_RENDER(TextOverlay);
TEMPLATE_RENDER(AnimatedCaption);
TEMPLATE_RENDER(KenBurnsSlideshow);
TEMPLATE_RENDER(WaveformVisualizer);

void BM_PreviewFrame(benchmark::State& state) {
  Stage& s = stage();
  RenderRequest r;
  r.templateId = "TextOverlay";
  r.props = {{"text", "Six seconds\nof headline"}, {"gradient", true}};
  r.width = 1080, r.height = 1920, r.fps = 30, r.durationInFrames = 180;
  size_t bytes = 0;
  for (auto _ : state) {
    // The moment asked for, 3 s, is the middle of the 180 frames at 30 fps.
    auto frame = s.service->RenderPreviewFrame(r, 3.0);
    if (!frame) return state.SkipWithError(frame.error().message.c_str());
    bytes = frame->size();
  }
  state.counters["address_kb"] = double(bytes) / 1024;
}
// Wall time is used because ffmpeg works in a process of its own, whose processor time would not
// count towards this one.
BENCHMARK(BM_PreviewFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
