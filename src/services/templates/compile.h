#pragma once
// A validated plan becomes one ffmpeg argument list (without the program path): the head,
// the inputs, one filter graph, the maps, "-t" and the encoding tail. Text is drawn first
// (the compile step owns those images until the render ends); the *Args builders below
// are the pure part, from a plan and the drawn image paths to the arguments.

#include <functional>
#include <initializer_list>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/result.h"
#include "core/scratch.h"
#include "services/templates/font.h"
#include "services/templates/raster.h"
#include "services/templates/request.h"
#include "services/templates/frequency_bars.h"
#include "services/templates/template_props.h"

namespace kx::templates {

// The current encoder's arguments for the plan's quality (not for a still), asked for only
// once the text is drawn: a render that starts while ffmpeg still lists its encoders draws
// in the meantime.
class EncoderArgsSource {
 public:
  EncoderArgsSource() = default;
  EncoderArgsSource(Args args) : ask_([args = std::move(args)] { return args; }) {}
  EncoderArgsSource(std::initializer_list<std::string> args) : EncoderArgsSource(Args(args)) {}
  explicit EncoderArgsSource(std::function<Args()> ask) : ask_(std::move(ask)) {}
  Args operator()() const { return ask_ ? ask_() : Args{}; }

 private:
  std::function<Args()> ask_;
};

struct CompileInputs {
  FontFiles fonts;
  EncoderArgsSource encoderArgs;
  std::stop_token stop;  // the job's cancel handle: drawing ends with kDrawingCancelled
};

struct CompiledCommand {
  Args args;
  std::optional<ScratchFolder> images;  // drawn text; removed when the command is dropped
};

Result<CompiledCommand> compile(const RenderPlan& plan, const CompileInputs& inputs);

// "-hide_banner" "-y" "-progress" "pipe:2" "-nostats": a failure quotes what went wrong, not
// the program's version and build configuration first.
Args commandHead();
// "-r" fps, the encoder arguments, "-movflags" "+faststart", the output path (always last).
Args encodeArgs(const RenderPlan& plan, const Args& encoderArgs);

// What each text template asks the drawing code for.
TextStyle headlineStyle(const TextOverlayProps& props);
CaptionStyle captionStyle(const CaptionProps& props);
TextStyle titleStyle(const RenderPlan& plan, const WaveformProps& props);
// The waveform visualizer's bars or spokes in the plan's frame.
SpectrumShape spectrumShape(const RenderPlan& plan, const WaveformProps& props);
// The round cover's diameter behind the spokes: 36% of the frame's shorter side.
int roundCoverSide(const RenderPlan& plan);

Result<Args> textOverlayArgs(const RenderPlan& plan, const std::string& overlayPath, const Args& encoderArgs);
// `captionFrames`: the file of word frames that rasterCaptionFrames writes.
Result<Args> animatedCaptionArgs(const RenderPlan& plan, const std::string& captionFrames, const Args& encoderArgs);
// `captionList`: the list that rasterTimedCaption writes; its pictures are laid over the
// frame from row bandTop down.
Result<Args> timedCaptionArgs(const RenderPlan& plan, const std::string& captionList, int bandTop,
                              const Args& encoderArgs);
Result<Args> slideshowArgs(const RenderPlan& plan, const Args& encoderArgs);
// `spectrum`: the files writeSpectrumFiles wrote for spectrumShape(plan, props).
Result<Args> waveformArgs(const RenderPlan& plan, const SpectrumFiles& spectrum,
                          const std::optional<std::string>& titlePath, const Args& encoderArgs);

// A still image as an input shown for ever (`options` go before its reader): read as that one
// file, since a '%' anywhere in its path (an output folder named "100%done" holds the
// archived copies) would otherwise make it a pattern of numbered files.
void appendStill(Args& args, const std::string& path, const Args& options = {});
// "-t" seconds and the encoding tail, which end every command.
void appendTail(Args& args, const RenderPlan& plan, const Args& encoderArgs);
// A plain colour picture of the plan's size, rate and length (a lavfi source).
std::string colorSource(const RenderPlan& plan, const std::string& color);

// Number formats of the graphs: fixed-point with a set number of decimals.
std::string fixed(double value, int decimals);

}  // namespace kx::templates
