#include "services/templates/render_run.h"

#include <string_view>

#include "core/process.h"
#include "core/stderr_tail.h"
#include "services/provenance/args.h"
#include "services/templates/progress.h"

namespace kx::templates {

namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

std::vector<std::string> renderCommand(const std::string& ffmpegPath, const std::vector<std::string>& stagedArgs) {
  std::vector<std::string> argv{ffmpegPath};
  auto tagged = provenance::withProvenanceTag(stagedArgs);
  argv.insert(argv.end(), tagged.begin(), tagged.end());
  return argv;
}

Result<void> runRenderFFmpeg(const FFmpegRun& run) {
  StderrTail tail(kRenderTranscriptBytes);
  ProcessSpec spec;
  spec.argv = renderCommand(run.ffmpegPath, run.stagedArgs);
  spec.stop = run.stop;
  // The tail below is the one copy of the stream that is kept.
  spec.maxCollected = 0;
  // Lines are handled on this thread as the runner drains the pipe, so ffmpeg waits for
  // each progress event no longer than it takes to send it.
  spec.onStderrLine = [&](std::string_view line) {
    tail.add(line);
    if (auto frame = reportedFrame(line); frame && run.onFrame) run.onFrame(*frame);
  };
  ProcessResult finished = TRY_WITH(runProcess(spec), "start FFmpeg");
  if (finished.cancelled || run.stop.stop_requested()) return fail("render cancelled");
  if (auto status = finished.status(); !status) {
    std::string transcript = tail.text();
    std::string_view text = trimmed(transcript);
    return failf("FFmpeg render failed: {}", text.empty() ? status.error().message : std::string(text));
  }
  return {};
}

}  // namespace kx::templates
