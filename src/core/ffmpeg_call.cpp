#include "core/ffmpeg_call.h"

#include <utility>

#include <fmt/format.h>

#include "core/process.h"

namespace kx {

Result<FFmpegOutput> callFFmpeg(const FFmpegCall& call) {
  auto failure = [&](std::string_view reason) {
    return fail(call.failed.empty() ? std::string(reason) : fmt::format("{}: {}", call.failed, reason));
  };
  std::vector<std::string> argv = call.argv;
  // A list built for the render job as well (the preview's) starts with it already.
  if (!argv.empty() && (argv.size() == 1 || argv[1] != "-hide_banner")) argv.insert(argv.begin() + 1, "-hide_banner");
  FFmpegOutput output{.tail = StderrTail(call.tailBytes)};
  auto run = runProcess(ProcessSpec{
      .argv = std::move(argv),
      .environment = call.environment,
      .stop = call.stop,
      .deadline = call.deadline,
      .maxCollected = call.maxOut,
      .onStdout = call.onStdout,
      .onStderrLine =
          [&](std::string_view line) {
            output.tail.add(line);
            if (call.onStderrLine) call.onStderrLine(line);
          },
  });
  if (!run) return failure(run.error().message);
  // A cancel that came while the child was ending still wins: the caller asked to stop.
  if (run->cancelled || call.stop.stop_requested()) {
    Error stopped = call.cancelled.empty() ? failure("cancelled").error() : Error{call.cancelled};
    stopped.code = ErrorCode::cancelled;
    return std::unexpected(std::move(stopped));
  }
  // What a killed run wrote last is what it was doing, not why it stopped.
  if (run->timedOut || run->signal != 0) return failure(run->status().error().message);
  if (run->exitCode != 0 && !call.anyExitStatus) {
    std::string status = run->status().error().message;
    if (call.explain) {
      if (auto own = call.explain(status, output.tail)) return fail(std::move(*own));
    }
    std::string said = meaningfulLines(output.tail);
    return failure(said.empty() ? status : said);
  }
  output.out = std::move(run->out);
  output.truncated = run->truncated;
  return output;
}

}  // namespace kx
