#pragma once
// One picture of a template at one instant, drawn by the very command a render runs: the
// compiled inputs and filter graph are kept, and only the output changes, from an encoded
// video to the single frame at that instant as a PNG on standard output.
//
// Which frame: the one the rendered video shows at that instant, frame n = floor(t × fps).
// ffmpeg cuts the graph's output at n / fps (written in whole microseconds, rounded down,
// so frame n is the first one kept), which is exact whenever the graph runs at the plan's
// rate: every template but a caption over a video of another rate, where the render's
// rate conversion may pick a neighbouring picture of the video.
//
// Speed: zoompan, xfade, tmix and the audio pictures depend on every frame before the
// one asked for, so those graphs run from the start. A text overlay on a colour depends
// on time alone (its fades read the timestamps, which -copyts keeps), so its inputs give
// only the pictures of that instant, stamped with their render times; see seekableInputs.

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/result.h"
#include "services/templates/request.h"

namespace kx::templates {

inline constexpr const char* kPreviewCancelled = "preview frame cancelled";

// Refuses what cannot be an instant of any video: NaN, infinities and negative times.
Result<void> checkPreviewTime(double seconds);
// The frame shown at `seconds`, or the refusal of an instant at or past the plan's end.
Result<int64_t> previewFrameIndex(const RenderPlan& plan, double seconds);

// True when the plan's graph depends on the timestamps only, so that giving it only the
// pictures of the instant, at their own times, draws the same picture as running from the start.
bool seekableInputs(const RenderPlan& plan);

// The compiled render command (without the program) turned into the one for frame
// `frame`: the same inputs and graph, the graph's video output only, turned into the
// encoder's pixel format ("-pix_fmt" of the render) and then into one RGB PNG on stdout.
Result<Args> previewFrameArgs(const Args& renderArgs, const RenderPlan& plan, int64_t frame);

// The variables ffmpeg gets for a preview, given this process's GLIBC_TUNABLES (null when
// unset): the C library asks the kernel for huge pages, after the caller's own tunables
// and never over a huge-page choice of theirs. A frame is megabytes in fresh memory at
// every step of the graph, and with 4 KiB pages the faults that map it in cost more than
// the drawing; huge pages map it in a few.
std::vector<std::string> previewEnvironment(const char* tunables);

struct PreviewRun {
  std::string ffmpegPath;
  Args args;  // from previewFrameArgs
  std::stop_token stop;
  std::chrono::steady_clock::time_point deadline;
};

// The PNG's bytes. Fails with kPreviewCancelled once `stop` fires, and with
// "FFmpeg preview failed: <ffmpeg's last words>" otherwise.
Result<std::string> runPreviewFrame(const PreviewRun& run);

}  // namespace kx::templates
