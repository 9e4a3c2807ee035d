#include "services/templates/render_run.h"

#include <string_view>

#include <fmt/format.h>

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

std::string renderFailure(const std::string& status, const StderrTail& tail) {
  return ffmpegFailure("FFmpeg render failed", status, tail);
}

}  // namespace

std::string ffmpegFailure(std::string_view what, const std::string& status, const StderrTail& tail) {
  std::string transcript = tail.text();
  std::string_view text = trimmed(transcript);
  return fmt::format("{}: {}", what, text.empty() ? std::string_view(status) : text);
}

ChildJob renderJob(FFmpegRun run) {
  return ChildJob{
      .argv = provenance::taggedCommandLine({run.ffmpegPath}, run.stagedArgs),
      .stop = run.stop,
      .onLine =
          [onFrame = std::move(run.onFrame)](std::string_view line) {
            if (auto frame = reportedFrame(line); frame && onFrame) onFrame(*frame);
          },
      .tailBytes = kRenderTranscriptBytes,
      .startFailed = "start FFmpeg",
      .cancelled = kRenderCancelled,
      .failed = renderFailure,
  };
}

}  // namespace kx::templates
