#pragma once
// One ffmpeg or ffprobe run outside the export jobs (a probe, a thumbnail, a waveform, a
// decode check, a listing): started with "-hide_banner", judged on its cancel, its deadline
// and its exit status alike, and a failure worded from the bounded end of its error stream
// (core/ffmpeg_failure), never from its whole output.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/ffmpeg_failure.h"
#include "core/result.h"
#include "core/stderr_tail.h"

namespace kx {

struct FFmpegCall {
  // The program, then its arguments; "-hide_banner" is put right after the program unless
  // it is there already.
  std::vector<std::string> argv;
  // What was being done, put before every failure's reason: "thumbnail extraction failed:
  // exit status 1". Empty, the reason stands alone.
  std::string failed;
  // The whole message once the stop token fired; empty, "<failed>: cancelled".
  std::string cancelled;
  std::stop_token stop;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::vector<std::string> environment;  // "NAME=value", laid over ours
  // Standard output is kept up to this many bytes (FFmpegOutput::truncated says when it
  // went past), unless onStdout takes it chunk by chunk.
  size_t maxOut = 0;
  std::function<void(std::string_view chunk)> onStdout;
  // Each line of standard error, besides the tail the failure is worded from.
  std::function<void(std::string_view line)> onStderrLine;
  size_t tailBytes = kFFmpegTailBytes;
  // A message of the caller's own for a run that exited with a non-zero status, from that
  // status ("exit status 1") and the tail; nothing keeps "<failed>: <the tail's last lines
  // that say something, else the status>".
  std::function<std::optional<std::string>(std::string_view status, const StderrTail& tail)> explain;
  // "ffmpeg -i FILE" describes the file and then exits with an error because no output was
  // named: that one run's exit status says nothing. Its cancel and deadline still count.
  bool anyExitStatus = false;
};

struct FFmpegOutput {
  std::string out;
  bool truncated = false;
  StderrTail tail{0};
};

Result<FFmpegOutput> callFFmpeg(const FFmpegCall& call);

}  // namespace kx
