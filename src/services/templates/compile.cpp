/*
 * Turns a plan into one ffmpeg command. compile picks a branch by template id; the branch draws
 * the text or data files its graph needs, then passes their paths to the matching argument
 * builder. The scratch folder with those files moves into the returned CompiledCommand, so they
 * live as long as the command does. The functions after compile are shared pieces: argument
 * fragments for the builders, and the mapping from props to drawing styles.
 */
#include "services/templates/compile.h"

#include <cmath>

#include "services/templates/catalogue.h"
#include "services/templates/props.h"
#include "services/templates/timed_caption.h"

namespace kx::templates {
namespace {

Result<CompiledCommand> compileTextOverlay(const RenderPlan& plan, const CompileInputs& in) {
  auto props = TRY(readTextOverlayProps(plan.props));
  auto drawn = TRY(rasterText(in.fonts, props.text, plan.width, plan.height, headlineStyle(props)));
  auto args = TRY(textOverlayArgs(plan, drawn.paths.front(), in.encoderArgs()));
  // The arguments hold only a path, so the folder has to travel with them; left behind in drawn,
  // it would be gone before ffmpeg opens the picture.
  return CompiledCommand{std::move(args), std::move(drawn.folder)};
}

Result<CompiledCommand> compileAnimatedCaption(const RenderPlan& plan, const CompileInputs& in) {
  auto props = TRY(readCaptionProps(plan.props));
  // Timed words take precedence: the plain caption is drawn only when there are none.
  if (!props.words.empty()) {
    auto timed = TRY(rasterTimedCaption(in.fonts, props.words, props.wordsPerPage, plan.width, plan.height, plan.fps,
                                        plan.frames, captionStyle(props), in.stop));
    // These pictures are laid from row band.top down, whereas the untimed frames below are laid
    // from row 0.
    auto args = TRY(timedCaptionArgs(plan, timed.images.paths.front(), timed.band.top, in.encoderArgs()));
    return CompiledCommand{std::move(args), std::move(timed.images.folder)};
  }
  auto drawn =
      TRY(rasterCaptionFrames(in.fonts, props.caption, plan.width, plan.height, captionStyle(props), in.stop));
  auto args = TRY(animatedCaptionArgs(plan, drawn.paths.front(), in.encoderArgs()));
  return CompiledCommand{std::move(args), std::move(drawn.folder)};
}

Result<CompiledCommand> compileSlideshow(const RenderPlan& plan, const CompileInputs& in) {
  // Nothing is drawn for a slideshow, so there is no folder to keep.
  return CompiledCommand{TRY(slideshowArgs(plan, in.encoderArgs())), std::nullopt};
}

Result<CompiledCommand> compileWaveform(const RenderPlan& plan, const CompileInputs& in) {
  auto props = TRY(readWaveformProps(plan.props));
  std::optional<std::string> title;
  std::optional<ScratchFolder> folder;
  if (!props.title.empty()) {
    auto drawn = TRY(rasterText(in.fonts, props.title, plan.width, plan.height, titleStyle(plan, props)));
    title = drawn.paths.front();
    // The title's folder is reused for the spectrum files, because a command can own only one.
    // Without a title a new one is made for them.
    folder = std::move(drawn.folder);
  } else {
    folder = TRY(ScratchFolder::create("kadrilux-template-"));
  }
  auto spectrum = TRY(writeSpectrumFiles(spectrumShape(plan, props), folder->path()));
  auto args = TRY(waveformArgs(plan, spectrum, title, in.encoderArgs()));
  return CompiledCommand{std::move(args), std::move(folder)};
}

}  // namespace

Result<CompiledCommand> compile(const RenderPlan& plan, const CompileInputs& inputs) {
  if (plan.templateId == kTextOverlay) return compileTextOverlay(plan, inputs);
  if (plan.templateId == kAnimatedCaption) return compileAnimatedCaption(plan, inputs);
  if (plan.templateId == kSlideshow) return compileSlideshow(plan, inputs);
  if (plan.templateId == kWaveform) return compileWaveform(plan, inputs);
  // An id that matches no branch ends as an error result, before anything is drawn.
  return fail("unsupported template");
}

// "-y" overwrites an existing output instead of asking. Progress goes to stderr, the same stream
// as ffmpeg's messages.
Args commandHead() { return {"-hide_banner", "-y", "-progress", "pipe:2", "-nostats"}; }

Args encodeArgs(const RenderPlan& plan, const Args& encoderArgs) {
  Args tail{"-r", std::to_string(plan.fps)};
  tail.insert(tail.end(), encoderArgs.begin(), encoderArgs.end());
  // "+faststart" moves the index to the front of the file, so playback can begin before all of it
  // has arrived.
  tail.insert(tail.end(), {"-movflags", "+faststart", plan.outputPath});
  return tail;
}

void appendStill(Args& args, const std::string& path, const Args& options) {
  append(args, {"-loop", "1"});
  // ffmpeg applies input options to the next "-i", so they must come before the path.
  append(args, options);
  append(args, {"-f", "image2", "-pattern_type", "none", "-i", path});
}

void appendTail(Args& args, const RenderPlan& plan, const Args& encoderArgs) {
  // Looped inputs never end by themselves; this limit is what stops the render.
  append(args, {"-t", fixed(plan.seconds, 6)});
  auto tail = encodeArgs(plan, encoderArgs);
  args.insert(args.end(), tail.begin(), tail.end());
}

std::string colorSource(const RenderPlan& plan, const std::string& color) {
  // A 1280x720 plan at 30 fps lasting 5 seconds gives s=1280x720:r=30:d=5.000000.
  return fmt::format("color=c={}:s={}x{}:r={}:d={}", ffmpegColor(color), plan.width, plan.height, plan.fps,
                     fixed(plan.seconds, 6));
}

std::string fixed(double value, int decimals) { return fmt::format("{:.{}f}", value, decimals); }

TextStyle headlineStyle(const TextOverlayProps& p) {
  TextStyle style;
  style.fontSize = static_cast<int>(p.fontSize);
  style.align = p.textAlign;
  style.position = "middle";
  // Any weight other than "400" is drawn bold.
  style.bold = p.fontWeight != "400";
  // The colours were validated, so parsing cannot fail here.
  style.color = parseColor(p.gradient ? p.gradientFrom : p.textColor).value_or(Rgba{});
  if (p.gradient) style.gradientEnd = parseColor(p.gradientTo).value_or(Rgba{});
  return style;
}

CaptionStyle captionStyle(const CaptionProps& p) {
  CaptionStyle style;
  // Sizes are fixed and don't follow the frame's height; a style not named here gets 38.
  style.fontSize = p.style == "tiktok" ? 64 : p.style == "reels" ? 56 : p.style == "minimal" ? 44 : 38;
  style.position = p.position;
  style.base = parseColor(p.baseColor).value_or(Rgba{});
  style.highlight = parseColor(p.highlightColor).value_or(Rgba{});
  style.style = p.style;
  style.outline = p.outline;
  return style;
}

TextStyle titleStyle(const RenderPlan& plan, const WaveformProps& p) {
  TextStyle style;
  // Integer division: a height of 1080 gives 60, and heights below 576 stay at 32.
  style.fontSize = std::max(32, plan.height / 18);
  style.align = "center";
  style.position = "top";
  style.color = parseColor(p.primaryColor).value_or(Rgba{});
  style.bold = true;
  return style;
}

// Called both when the spectrum files are written and when waveformArgs builds the graph that
// reads them. It must depend on its arguments alone, or the two would disagree on the layout.
SpectrumShape spectrumShape(const RenderPlan& plan, const WaveformProps& p) {
  return SpectrumShape{.circle = p.mode == "circle",
                       .width = plan.width,
                       .height = plan.height,
                       .barCount = p.barCount,
                       .amplitude = p.amplitude,
                       .foot = parseColor(p.primaryColor).value_or(Rgba{}),
                       .tip = parseColor(p.secondaryColor).value_or(Rgba{})};
}

int roundCoverSide(const RenderPlan& plan) {
  // A 1920x1080 frame gives 0.36 × 1080 = 388.8, rounded to 389.
  return static_cast<int>(std::lround(0.36 * std::min(plan.width, plan.height)));
}

}  // namespace kx::templates
