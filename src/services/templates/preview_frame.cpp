#include "services/templates/preview_frame.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/process.h"
#include "core/stderr_tail.h"
#include "services/templates/catalogue.h"
#include "services/templates/compile.h"
#include "services/templates/render_run.h"

namespace kx::templates {
namespace {

// A frame of 8K in RGB with no compression at all is about 100 MiB; a real frame of the
// sizes the studio offers compresses far below this.
constexpr size_t kMaxPreviewBytes = 64u << 20;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// An instant in whole microseconds as ffmpeg reads a time: "12.345678".
std::string microseconds(int64_t us) { return fmt::format("{}.{:06}", us / 1'000'000, us % 1'000'000); }

}  // namespace

Result<void> checkPreviewTime(double seconds) {
  if (std::isnan(seconds)) return fail("preview time must be a number of seconds");
  if (!std::isfinite(seconds) || seconds < 0) {
    return failf("preview time must be at least 0 seconds, not {}", seconds);
  }
  return {};
}

Result<int64_t> previewFrameIndex(const RenderPlan& plan, double seconds) {
  TRY_VOID(checkPreviewTime(seconds));
  // The tolerance keeps an instant typed as a frame's own time (2.1 s at 30 fps is 62.99999…
  // frames in binary) on that frame.
  auto frame = static_cast<int64_t>(std::floor(seconds * plan.fps + 1e-6));
  if (frame >= plan.frames) {
    return failf("preview time {:.3f} s is past the end of the video, which lasts {:.3f} s", seconds, plan.seconds);
  }
  return frame;
}

bool seekableInputs(const RenderPlan& plan) { return plan.templateId == kTextOverlay && !plan.asset("imagePath"); }

Result<Args> previewFrameArgs(const Args& renderArgs, const RenderPlan& plan, int64_t frame) {
  const Args head = commandHead();
  const bool headed = renderArgs.size() > head.size() && std::equal(head.begin(), head.end(), renderArgs.begin());
  const auto inputs = renderArgs.begin() + static_cast<ptrdiff_t>(std::min(head.size(), renderArgs.size()));
  const auto graphAt = std::find(inputs, renderArgs.end(), "-filter_complex");
  if (!headed || renderArgs.end() - graphAt < 4 || graphAt[2] != "-map" || (graphAt - inputs) % 2 != 0) {
    return fail("the compiled command has no filter graph to take a frame from");
  }
  const int64_t at = frame * 1'000'000 / plan.fps;  // rounded down: frame n is the first one kept
  const bool seek = seekableInputs(plan);
  // Every input gets to the instant with at least one picture of its own in hand: the
  // colour runs at the plan's rate, a looped still at ffmpeg's default 25.
  const int64_t lead = 2'000'000 / std::min(plan.fps, 25);

  Args args{"-hide_banner", "-nostats", "-loglevel", "error"};
  if (seek) args.push_back("-copyts");
  // Inputs are option and value pairs, each ending in "-i" and its source.
  for (auto option = inputs; option != graphAt; option += 2) {
    if (seek && *option == "-i") append(args, {"-ss", microseconds(std::max<int64_t>(0, at - lead))});
    append(args, {option[0], option[1]});
  }
  // The picture the encoder is given: in its pixel format, so the colours are shared
  // out between neighbouring pixels as in the video, and only then made RGB.
  std::string graph = graphAt[1];
  std::string output = graphAt[3];
  if (auto format = std::find(graphAt, renderArgs.end(), "-pix_fmt"); renderArgs.end() - format >= 2) {
    graph += fmt::format(";{}format={}[preview]", output, format[1]);
    output = "[preview]";
  }
  append(args, {"-filter_complex", graph, "-map", output, "-ss", microseconds(at), "-frames:v", "1", "-pix_fmt",
                "rgb24", "-c:v", "png", "-f", "image2pipe", "pipe:1"});
  return args;
}

Result<std::string> runPreviewFrame(const PreviewRun& run) {
  StderrTail tail(kRenderTranscriptBytes);
  Args argv{run.ffmpegPath};
  append(argv, run.args);
  ProcessResult finished = TRY_WITH(runProcess(ProcessSpec{
      .argv = argv,
      .stop = run.stop,
      .deadline = run.deadline,
      .maxCollected = kMaxPreviewBytes,
      .onStderrLine = [&](std::string_view line) { tail.add(line); },
  }), "start FFmpeg");
  if (finished.cancelled || run.stop.stop_requested()) return fail(kPreviewCancelled);
  if (auto status = finished.status(); !status) return fail(ffmpegFailure("FFmpeg preview failed", status.error().message, tail));
  if (finished.truncated) return failf("the preview frame is larger than {} MiB", kMaxPreviewBytes >> 20);
  if (!finished.out.starts_with(kPngSignature)) {
    return fail(ffmpegFailure("FFmpeg preview failed", "no frame came out", tail));
  }
  return std::move(finished.out);
}

}  // namespace kx::templates
