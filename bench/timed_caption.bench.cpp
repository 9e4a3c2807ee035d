// Captions that follow a transcript: a 3-minute talk has about 450 words.
//
// TimedCaptionFrames450: the pictures of 450 timed words (one per word, its page of four
// with it lit) drawn and PNG-encoded at 1080 × 1920, with the list that times them.
// Target: ≤ 2 s.
// Command: ./build/kadrilux_bench --benchmark_filter=TimedCaptionFrames450
//
// TimedCaptionRender: a 3-minute clip at 1080 × 1920, 30 fps ("fast"), with 450 timed
// words, beside the same clip, graph and encoder with no caption input, alternating in one
// run so both see the same load; the captioned wall includes drawing the pictures.
// Counters: the number of ffmpeg inputs, both walls and their ratio. Target: ratio ≤ 1.2.
// Command: ./build/kadrilux_bench --benchmark_filter=TimedCaptionRender

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <stop_token>

#include "app/fonts.h"
#include "core/files.h"
#include "core/process.h"
#include "services/ffmpeg/encoder.h"
#include "services/templates/compile.h"
#include "services/templates/timed_caption.h"

namespace {

using namespace kx;
using namespace kx::templates;
namespace fs = std::filesystem;

constexpr size_t kWords = 450;
constexpr double kTalkSeconds = 180;

// Words of varied length spoken at a steady pace, with a pause of 1.5 s every 40 words.
std::vector<TimedWord> talk() {
  const char* texts[] = {"so", "the", "caption", "follows", "every", "spoken", "word", "across", "this", "talk"};
  std::vector<TimedWord> words;
  // The pauses and a few seconds at either end fit inside the clip, so every word is seen.
  const double step = (kTalkSeconds - 12 - 1.5 * double(kWords / 40)) / kWords;
  double at = 0.5;
  for (size_t i = 0; i < kWords; ++i) {
    if (i % 40 == 39) at += 1.5;
    words.push_back({texts[i % 10], at, at + step * 0.85});
    at += step;
  }
  return words;
}

Json talkJson() {
  Json words = Json::array();
  for (const auto& w : talk()) words.push_back({{"text", w.text}, {"start", w.start}, {"end", w.end}});
  return words;
}

void BM_TimedCaptionFrames450(benchmark::State& state, std::string style) {
  FontFiles fonts = assets::programFonts().value();
  const auto words = talk();
  CaptionStyle captionStyle{.fontSize = style == "tiktok" ? 64 : 38,
                            .position = "bottom",
                            .base = {255, 255, 255, 255},
                            .highlight = {0xff, 0xd9, 0x3d, 255},
                            .style = style};
  for (auto _ : state) {
    auto drawn = rasterTimedCaption(fonts, words, 4, 1080, 1920, 30, int64_t(kTalkSeconds * 30), captionStyle);
    if (!drawn) return state.SkipWithError(drawn.error().message.c_str());
    // 450 word pictures, the empty one and the list.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(drawn->images.folder.path())) ++files;
    if (files != kWords + 2) return state.SkipWithError("not one picture per word");
    benchmark::DoNotOptimize(drawn);
  }
}
BENCHMARK_CAPTURE(BM_TimedCaptionFrames450, tiktok, std::string("tiktok"))->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_TimedCaptionFrames450, subtitle, std::string("subtitle"))->Unit(benchmark::kMillisecond)->MinTime(3);

// TimedCaptionCancel20000: 20,000 timed words at 1080 × 1920 being drawn; the time from the
// cancel (fired once the first pictures are on disk) to the drawing's answer, the
// scratch folder removed, and the time the words took to measure and page before it.
// Target: ≤ 1 s.
// Command: ./build/kadrilux_bench --benchmark_filter=TimedCaptionCancel20000
void BM_TimedCaptionCancel20000(benchmark::State& state) {
  FontFiles fonts = assets::programFonts().value();
  std::vector<TimedWord> words;
  for (int i = 0; i < 20'000; ++i) words.push_back({"word" + std::to_string(i % 97), i * 0.3, i * 0.3 + 0.25});
  const CaptionStyle style{.fontSize = 64, .position = "bottom", .base = {255, 255, 255, 255},
                           .highlight = {0xff, 0xd9, 0x3d, 255}, .style = "tiktok"};
  const std::string tmp = *privateTempDir();
  auto drawing = [&] {
    for (const auto& entry : fs::directory_iterator(tmp)) {
      if (!entry.path().filename().string().starts_with("kadrilux-caption-")) continue;
      for (const auto& file : fs::directory_iterator(entry.path())) {
        if (file.path().extension() == ".png") return true;
      }
    }
    return false;
  };
  double worst = 0, untilDrawing = 0;
  for (auto _ : state) {
    std::stop_source stop;
    auto started = std::chrono::steady_clock::now();
    auto drawn = std::async(std::launch::async, [&] {
      return rasterTimedCaption(fonts, words, 4, 1080, 1920, 30, 20'000 * 9 + 30, style, stop.get_token());
    });
    while (!drawing() && drawn.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout) {
    }
    auto cancelledAt = std::chrono::steady_clock::now();
    untilDrawing = std::max(untilDrawing, std::chrono::duration<double>(cancelledAt - started).count());
    stop.request_stop();
    auto answer = drawn.get();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelledAt).count();
    if (answer || answer.error().message != kDrawingCancelled) {
      return state.SkipWithError("the drawing was not cancelled");
    }
    if (drawing()) return state.SkipWithError("the scratch folder is still there");
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["worst_cancel_ms"] = worst * 1000;
  // Measuring and paging the words before the first picture: the longest stretch without
  // a stop check but the one between pages.
  state.counters["until_first_picture_ms"] = untilDrawing * 1000;
}
BENCHMARK(BM_TimedCaptionCancel20000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

bool runTimed(const Args& argv, double* seconds = nullptr) {
  auto start = std::chrono::steady_clock::now();
  auto done = runProcess({.argv = argv, .onStderrLine = [](std::string_view) {}});
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return done && done->ok();
}

// The caption command less its caption: the same inputs, scaling, sound and encoding.
Args uncaptioned(const RenderPlan& plan, const Args& encoder) {
  Args args = commandHead();
  append(args, {"-stream_loop", "-1", "-i", *plan.asset("videoPath"), "-stream_loop", "-1", "-i",
                *plan.asset("audioPath"), "-filter_complex",
                fmt::format("[0:v]scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1}[base]", plan.width,
                            plan.height),
                "-map", "[base]", "-map", "1:a:0", "-c:a", "aac", "-b:a", "192k"});
  appendTail(args, plan, encoder);
  return args;
}

void BM_TimedCaptionRender(benchmark::State& state) {
  const std::string root = *createUniqueDir(*privateTempDir(), "timed-bench-");
  const std::string ffmpeg = "ffmpeg";
  const Args make{ffmpeg, "-hide_banner", "-loglevel", "error", "-y"};
  auto media = [&](const std::string& name) { return root + "/" + name; };
  auto maker = [&](Args args) {
    args.insert(args.begin(), make.begin(), make.end());
    return runTimed(args);
  };
  if (!maker({"-f", "lavfi", "-i", fmt::format("testsrc2=s=540x960:r=30:d={}", kTalkSeconds), "-c:v", "libx264",
              "-preset", "ultrafast", "-pix_fmt", "yuv420p", media("talk.mp4")}) ||
      !maker({"-f", "lavfi", "-i", fmt::format("sine=frequency=220:duration={}", kTalkSeconds), media("voice.wav")}))
    return state.SkipWithError("could not make the media");

  RenderPlan plan;
  plan.templateId = "AnimatedCaption";
  plan.width = 1080, plan.height = 1920, plan.fps = 30;
  plan.frames = int(kTalkSeconds * 30), plan.seconds = kTalkSeconds;
  plan.quality = "fast";
  plan.outputPath = media("out.mp4");
  plan.assets = {{"videoPath", media("talk.mp4")}, {"audioPath", media("voice.wav")}};
  plan.props = {{"words", talkJson()}, {"style", "tiktok"}, {"position", "bottom"}};
  // The encoder the app picks on a machine with libx264 (no detection runs here).
  const Args encoder = ffmpeg::encoderArgs(ffmpeg::VideoEncoder::Libx264, plan.quality, false);

  double captioned = 0, bare = 0;
  size_t inputs = 0;
  for (auto _ : state) {
    // The captioned wall counts the drawing too: it is part of what the render adds.
    auto start = std::chrono::steady_clock::now();
    auto command = compile(plan, {assets::programFonts().value(), encoder});
    if (!command) return state.SkipWithError(command.error().message.c_str());
    const double drawing = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    inputs = size_t(std::count(command->args.begin(), command->args.end(), "-i"));
    Args withCaptions{ffmpeg};
    withCaptions.insert(withCaptions.end(), command->args.begin(), command->args.end());
    Args without{ffmpeg};
    const Args plain = uncaptioned(plan, encoder);
    without.insert(without.end(), plain.begin(), plain.end());
    if (!runTimed(without, &bare) || !runTimed(withCaptions, &captioned)) return state.SkipWithError("ffmpeg failed");
    captioned += drawing;
    state.SetIterationTime(captioned);
  }
  state.counters["inputs"] = double(inputs);
  state.counters["captioned_s"] = captioned;
  state.counters["bare_s"] = bare;
  state.counters["ratio"] = captioned / bare;
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_TimedCaptionRender)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
