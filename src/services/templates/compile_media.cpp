// The two media templates: a slideshow of still images with zoom and transitions, and an
// audio waveform over a colour with an optional cover and title.

#include <algorithm>
#include <cmath>

#include "services/templates/compile.h"
#include "services/templates/props.h"
#include "services/templates/frequency_bars.h"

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

Result<Args> waveformArgs(const RenderPlan& plan, const SpectrumFiles& spectrum,
                          const std::optional<std::string>& titlePath, const Args& encoderArgs) {
  auto props = TRY(readWaveformProps(plan.props));
  const std::string* audio = plan.asset("audioPath");
  if (!audio) return fail("WaveformVisualizer requires audioPath");
  const std::string* cover = plan.asset("coverImage");
  const bool circle = props.mode == "circle";
  Args args = commandHead();
  append(args, {"-stream_loop", "-1", "-i", *audio});
  if (cover) appendStill(args, *cover);
  const int titleInput = cover ? 2 : 1;
  if (titlePath) appendStill(args, *titlePath);
  // The maps and the paint are read once: remap and alphamerge hold a stream's last picture.
  const int mapsInput = titleInput + (titlePath ? 1 : 0);
  for (const std::string* file : {&spectrum.xmap, &spectrum.ymap, &spectrum.paint}) {
    append(args, {"-f", "image2", "-pattern_type", "none", "-i", *file});
  }

  // Everything is laid together in RGB: mixing a YUV picture with an RGB one in a blend
  // reads chroma as colour and turns the background purple.
  std::vector<std::string> parts{colorSource(plan, props.backgroundColor) + ",format=rgb24[bg]"};
  parts.push_back(fmt::format(
      "[0:a]{}[strip];[strip][{}:v][{}:v]remap=format=gray,lut=c0='255*gt(val,127)'[reach];"
      "[{}:v]format=rgba[paint];[paint][reach]alphamerge[visual]",
      spectrumStrip(spectrumShape(plan, props), plan.fps, props.smoothing), mapsInput, mapsInput + 1,
      mapsInput + 2));
  // The cover is one picture: it is fitted once and held by overlay after its only frame.
  // Bars rise over a cover fitted into half the frame; spokes burst from behind a round one.
  if (!cover) {
    parts.emplace_back("[bg][visual]overlay=0:0:format=rgb[visualized]");
  } else if (!circle) {
    parts.push_back(fmt::format("[1:v]trim=end_frame=1,scale={}:{}:force_original_aspect_ratio=decrease[cover]",
                                plan.width / 2, plan.height / 2));
    parts.emplace_back("[bg][cover]overlay=(W-w)/2:(H-h)/2:format=rgb[covered]");
    parts.emplace_back("[covered][visual]overlay=0:0:format=rgb[visualized]");
  } else {
    const int side = roundCoverSide(plan);
    parts.push_back(fmt::format(
        "[1:v]trim=end_frame=1,scale={0}:{0}:force_original_aspect_ratio=increase,crop={0}:{0},format=rgba,"
        "geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255*clip({1}-hypot(X+0.5-{1},Y+0.5-{1})+0.5,0,1)'[cover]",
        side, fixed(side / 2.0, 1)));
    parts.emplace_back("[bg][visual]overlay=0:0:format=rgb[burst]");
    parts.emplace_back("[burst][cover]overlay=(W-w)/2:(H-h)/2:format=rgb[visualized]");
  }
  if (titlePath) {
    parts.push_back(fmt::format("[{}:v]format=rgba[title];[visualized][title]overlay=0:0:format=rgb[v]", titleInput));
  }
  append(args, {"-filter_complex", fmt::format("{}", fmt::join(parts, ";")), "-map", titlePath ? "[v]" : "[visualized]",
                "-map", "0:a:0", "-c:a", "aac", "-b:a", "192k"});
  appendTail(args, plan, encoderArgs);
  return args;
}

}  // namespace kx::templates
