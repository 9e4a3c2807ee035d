// The two media templates: a slideshow of still images with zoom and transitions, and an
// audio waveform over a colour with an optional cover and title.

#include <algorithm>
#include <cmath>

#include "services/templates/compile.h"
#include "services/templates/props.h"

namespace kx::templates {

Result<Args> slideshowArgs(const RenderPlan& plan, const Args& encoderArgs) {
  auto props = TRY(readSlideshowProps(plan.props));
  auto images = indexedAssets(plan.assets, "images.");
  const size_t n = images.size();
  const std::string fps = std::to_string(plan.fps);
  Args args = commandHead();
  for (const auto& image : images)
    appendStill(args, image, {"-framerate", fps, "-t", fixed(props.secondsPerImage, 6)});
  const std::string* audio = plan.asset("audioPath");
  if (audio) append(args, {"-stream_loop", "-1", "-i", *audio});

  const long framesPerImage = std::lround(plan.fps * props.secondsPerImage);
  const std::string zoomStep = fixed(props.zoomAmount / double(std::max(framesPerImage, 1L)), 8);
  const std::string zoomLimit = fixed(1 + props.zoomAmount, 4);
  const std::string background = ffmpegColor(props.backgroundColor);
  std::vector<std::string> parts;
  for (size_t i = 0; i < n; ++i) {
    parts.push_back(fmt::format(
        "[{0}:v]scale={1}:{2}:force_original_aspect_ratio=decrease,pad={1}:{2}:(ow-iw)/2:(oh-ih)/2:color={3},"
        "zoompan=z='min(zoom+{4},{5})':d={6}:s={1}x{2}:fps={7},setsar=1{8}[v{0}]",
        i, plan.width, plan.height, background, zoomStep, zoomLimit, framesPerImage, plan.fps,
        props.vignette ? ",vignette=PI/5" : ""));
  }
  const std::string transition = props.transitionType == "slide" ? "slideleft" : "fade";
  std::string label = "v0";
  for (size_t k = 1; k < n; ++k) {
    std::string next = fmt::format("x{}", k);
    parts.push_back(fmt::format("[{}][v{}]xfade=transition={}:duration={}:offset={}[{}]", label, k, transition,
                                fixed(props.transitionDuration, 3),
                                fixed(double(k) * (props.secondsPerImage - props.transitionDuration), 3), next));
    label = next;
  }
  append(args, {"-filter_complex", fmt::format("{}", fmt::join(parts, ";")), "-map", "[" + label + "]"});
  if (audio) append(args, {"-map", fmt::format("{}:a:0", n), "-c:a", "aac", "-b:a", "192k"});
  appendTail(args, plan, encoderArgs);
  return args;
}

Result<Args> waveformArgs(const RenderPlan& plan, const std::optional<std::string>& titlePath,
                          const Args& encoderArgs) {
  auto props = TRY(readWaveformProps(plan.props));
  const std::string* audio = plan.asset("audioPath");
  if (!audio) return fail("WaveformVisualizer requires audioPath");
  const std::string* cover = plan.asset("coverImage");
  Args args = commandHead();
  append(args, {"-stream_loop", "-1", "-i", *audio});
  if (cover) appendStill(args, *cover);
  const int titleInput = cover ? 2 : 1;
  if (titlePath) appendStill(args, *titlePath);

  long smoothingFrames = std::lround(props.smoothing * 10);
  if (smoothingFrames < 2) smoothingFrames = 1;
  std::vector<std::string> parts{colorSource(plan, props.backgroundColor) + "[bg]"};
  std::string base = "bg";
  if (cover) {
    parts.push_back(fmt::format("[1:v]scale={}:{}:force_original_aspect_ratio=decrease[cover]", plan.width / 2,
                                plan.height / 2));
    parts.emplace_back("[bg][cover]overlay=(W-w)/2:(H-h)/2[covered]");
    base = "covered";
  }
  const std::string volume = fixed(props.amplitude, 3);
  if (props.mode == "circle") {
    Rgba c = parseColor(props.primaryColor).value_or(Rgba{});
    parts.push_back(fmt::format(
        "[0:a]volume={},avectorscope=s={}x{}:r={}:draw=line:scale=sqrt:zoom={}:rc={}:gc={}:bc={},tmix=frames={},"
        "format=rgba[visual]",
        volume, plan.width, plan.height, plan.fps, fixed(std::min(10.0, props.amplitude), 3), c.r, c.g, c.b,
        smoothingFrames));
  } else {
    parts.push_back(fmt::format(
        "[0:a]volume={},showwaves=s={}x{}:mode=cline:rate={}:colors={}|{},scale={}:{}:flags=neighbor,"
        "tmix=frames={},format=rgba[visual]",
        volume, props.barCount, plan.height, plan.fps, ffmpegColor(props.primaryColor),
        ffmpegColor(props.secondaryColor), plan.width, plan.height, smoothingFrames));
  }
  parts.push_back(fmt::format("[{}][visual]blend=all_mode=screen:all_opacity=0.9[visualized]", base));
  std::string output = "visualized";
  if (titlePath) {
    parts.push_back(fmt::format("[{}:v]format=rgba[title];[visualized][title]overlay=0:0:format=auto[v]", titleInput));
    output = "v";
  }
  append(args, {"-filter_complex", fmt::format("{}", fmt::join(parts, ";")), "-map", "[" + output + "]", "-map",
                "0:a:0", "-c:a", "aac", "-b:a", "192k"});
  appendTail(args, plan, encoderArgs);
  return args;
}

}  // namespace kx::templates
