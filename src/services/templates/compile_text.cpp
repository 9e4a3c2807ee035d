// The two text templates: a headline fading in and out over a colour or a slowly zooming
// image, and captions shown word by word over a video or a colour.

#include <algorithm>

#include "services/templates/compile.h"
#include "services/templates/props.h"

namespace kx::templates {
namespace {

constexpr double kFade = 0.35;  // seconds of fade-in and fade-out of the headline

}  // namespace

Result<Args> textOverlayArgs(const RenderPlan& plan, const std::string& overlayPath, const Args& encoderArgs) {
  auto props = TRY(readTextOverlayProps(plan.props));
  std::string fadeOut = fixed(std::max(0.0, plan.seconds - kFade), 3);
  std::string fades = fmt::format("format=rgba,fade=t=in:st=0:d=0.35:alpha=1,fade=t=out:st={}:d=0.35:alpha=1", fadeOut);
  Args args = commandHead();
  std::string graph;
  if (const std::string* image = plan.asset("imagePath")) {
    std::string zoom = props.kenBurns ? fmt::format("min(zoom+{},1.12)", fixed(0.12 / plan.frames, 8)) : "1";
    appendStill(args, *image, {"-framerate", std::to_string(plan.fps)});
    graph = fmt::format(
        "[0:v]scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1},zoompan=z='{2}':d={3}:s={0}x{1}:fps={4}"
        "[base];[1:v]{5}[text];[base][text]overlay=0:0:format=auto[v]",
        plan.width, plan.height, zoom, plan.frames, plan.fps, fades);
  } else {
    append(args, {"-f", "lavfi", "-i", colorSource(plan, props.backgroundColor)});
    graph = fmt::format("[1:v]{}[text];[0:v][text]overlay=0:0:format=auto[v]", fades);
  }
  appendStill(args, overlayPath);
  append(args, {"-filter_complex", graph, "-map", "[v]"});
  appendTail(args, plan, encoderArgs);
  return args;
}

namespace {

// The caption pictures are one input laid over the picture at rows from `top` down, and
// the sound comes from the audio asset, else from the video.
Result<Args> captionCommand(const RenderPlan& plan, const Args& captionInput, int top, const Args& encoderArgs) {
  auto props = TRY(readCaptionProps(plan.props));
  Args args = commandHead();
  const std::string* video = plan.asset("videoPath");
  const std::string* audio = plan.asset("audioPath");
  if (video) {
    append(args, {"-stream_loop", "-1", "-i", *video});
  } else {
    append(args, {"-f", "lavfi", "-i", colorSource(plan, props.backgroundColor)});
  }
  args.insert(args.end(), captionInput.begin(), captionInput.end());
  if (audio) append(args, {"-stream_loop", "-1", "-i", *audio});
  append(args, {"-filter_complex",
                fmt::format("[0:v]scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1}[base];"
                            "[1:v]format=rgba[captions];[base][captions]overlay=0:{2}:format=auto[captioned]",
                            plan.width, plan.height, top),
                "-map", "[captioned]"});
  if (audio) {
    append(args, {"-map", "2:a:0", "-c:a", "aac", "-b:a", "192k"});
  } else if (video) {
    append(args, {"-map", "0:a?", "-c:a", "aac", "-b:a", "192k"});
  }
  appendTail(args, plan, encoderArgs);
  return args;
}

}  // namespace

// The word frames are one input: a stream of pictures at one picture per word, so word i
// starts at exactly i × wordDuration frames (a rational rate, no rounded seconds) and holds
// until the next one replaces it; the overlay keeps the last word up to the end. One
// input means one decoder and one picture in flight, however many words there are, and no
// frame where two words' windows meet.
Result<Args> animatedCaptionArgs(const RenderPlan& plan, const std::string& captionFrames, const Args& encoderArgs) {
  auto props = TRY(readCaptionProps(plan.props));
  return captionCommand(
      plan, {"-f", "png_pipe", "-framerate", fmt::format("{}/{}", plan.fps, props.wordDuration), "-i", captionFrames},
      0, encoderArgs);
}

// Spoken words keep the one input: the concat reader walks the list of pictures, each
// stamped at its cue's frame, and the overlay holds each until the next. The list names its
// pictures by absolute path (hence "-safe 0"; the list and the pictures are the render's own
// drawing); the export's archive brings the pictures along and names them beside its copy.
Result<Args> timedCaptionArgs(const RenderPlan& plan, const std::string& captionList, int bandTop,
                              const Args& encoderArgs) {
  return captionCommand(plan, {"-f", "concat", "-safe", "0", "-i", captionList}, bandTop, encoderArgs);
}

}  // namespace kx::templates
