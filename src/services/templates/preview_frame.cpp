#include "services/templates/preview_frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/ffmpeg_call.h"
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

// A still's "-framerate" as a whole number of pictures a second.
Result<int64_t> wholeRate(const std::string& text) {
  int64_t rate = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  if (error != std::errc{} || end != text.data() + text.size() || rate <= 0) {
    return failf("the compiled command has a still at a rate of {}, not a whole number of pictures a second", text);
  }
  return rate;
}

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

  Args args{"-hide_banner", "-nostats", "-loglevel", "error"};
  if (seek) args.emplace_back("-copyts");
  // Inputs are option and value pairs, each ending in "-i" and its source. Where the graph
  // depends on the timestamps only, each input gives just the picture the graph needs at
  // the instant, stamped with the time it has in the render (-copyts keeps it): the colour
  // is the same picture at every time, so it is one picture at the instant (a generated
  // source that went on would have its reader draw and copy pictures ahead of the graph,
  // megabytes each, that the preview never uses); a looped still becomes one picture, the
  // one of its own rate that the render lays over the instant (the latest at or before
  // it), so its fades are drawn for the same time as in the render.
  bool looped = false;
  bool generated = false;
  int64_t stillRate = 25;  // ffmpeg's rate for a still without "-framerate"
  for (auto option = inputs; option != graphAt; option += 2) {
    const std::string& name = option[0];
    const std::string& value = option[1];
    if (seek && name == "-framerate") stillRate = TRY(wholeRate(value));
    if (seek && name == "-loop" && value == "1") {
      looped = true;
      continue;
    }
    if (seek && name == "-i") {
      const int64_t offset = looped ? frame * stillRate / plan.fps * 1'000'000 / stillRate : at;
      append(args, {"-itsoffset", microseconds(offset), name, generated ? value + ",trim=end_frame=1" : value});
      looped = generated = false;
      stillRate = 25;
      continue;
    }
    generated = generated || (name == "-f" && value == "lavfi");
    append(args, {name, value});
  }
  // The picture the encoder is given: in its pixel format, so the colours are shared
  // out between neighbouring pixels as in the video, and only then made RGB.
  std::string graph = graphAt[1];
  std::string output = graphAt[3];
  if (auto format = std::find(graphAt, renderArgs.end(), "-pix_fmt"); renderArgs.end() - format >= 2) {
    graph += fmt::format(";{}format={}[preview]", output, format[1]);
    output = "[preview]";
  }
  // zlib's fastest level: the page only shows the picture, and a frame of flat colour and
  // text is still a small fraction of its raw size, encoded in about half the time.
  append(args, {"-filter_complex", graph, "-map", output, "-ss", microseconds(at), "-frames:v", "1", "-pix_fmt",
                "rgb24", "-c:v", "png", "-compression_level", "1", "-f", "image2pipe", "pipe:1"});
  return args;
}

std::vector<std::string> previewEnvironment(const char* tunables) {
  constexpr std::string_view kHugePages = "glibc.malloc.hugetlb";
  std::string_view own = tunables ? tunables : "";
  if (own.find(kHugePages) != std::string_view::npos) return {};
  return {fmt::format("GLIBC_TUNABLES={}{}{}=1", own, own.empty() ? "" : ":", kHugePages)};
}

Result<std::string> runPreviewFrame(const PreviewRun& run) {
  Args argv{run.ffmpegPath};
  append(argv, run.args);
  FFmpegOutput finished = TRY(callFFmpeg(FFmpegCall{
      .argv = argv,
      .failed = "FFmpeg preview failed",
      .cancelled = kPreviewCancelled,
      .stop = run.stop,
      .deadline = run.deadline,
      .environment = previewEnvironment(std::getenv("GLIBC_TUNABLES")),
      .maxOut = kMaxPreviewBytes,
  }));
  if (finished.truncated) return failf("the preview frame is larger than {} MiB", kMaxPreviewBytes >> 20);
  if (!finished.out.starts_with(kPngSignature)) {
    return fail(ffmpegFailure("FFmpeg preview failed", "no frame came out", finished.tail));
  }
  return std::move(finished.out);
}

}  // namespace kx::templates
