/*
 * Checks a packaged FFmpeg in stages: wait for detection, confirm where the binary lies, read its
 * version, encode a generated clip and probe the result. Each stage writes into the caller's
 * findings before the next begins, and an error returns at once with the earlier entries intact.
 * The caller's stop token reaches both the detection wait and the commands.
 */
#include "services/package_smoke/self_test.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/ffmpeg_call.h"
#include "core/scratch.h"
#include "core/text.h"
#include "services/ffmpeg/locate.h"

namespace kx::smoke {

namespace {

using Clock = std::chrono::steady_clock;

// WaitReady ends on a stop token only, so the limit becomes one: a timer fires it unless
// detection (or the caller's stop) came first.
Result<void> waitForDetection(const FFmpegService& ffmpeg, std::chrono::milliseconds limit,
                              const std::stop_token& stop) {
  // Two sources feed this one token: the caller's stop, forwarded by the callback, and the timer
  // below.
  std::stop_source ended;
  std::stop_callback onStop(stop, [&] { ended.request_stop(); });
  bool late = false;
  std::jthread timer([&](const std::stop_token& waited) {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    // The predicate is constantly false, so a spurious wake-up cannot end the wait; only the limit
    // or a stop request does.
    cv.wait_for(lock, waited, limit, [] { return false; });
    if (!waited.stop_requested()) {
      late = true;
      ended.request_stop();
    }
  });
  auto ready = ffmpeg.WaitReady(ended.get_token());
  // Wakes the timer at once, so a quick detection does not sit out the whole limit.
  timer.request_stop();
  // The join must come before late is read: it is a plain bool written by the timer thread.
  timer.join();
  // A detection that succeeds just as the timer fires still counts as ready.
  if (!ready && late) return fail("deadline exceeded");
  return ready;
}

// What the checks read of a command's standard output: a version line, a codec name.
constexpr size_t kMaxAnswer = 64u << 10;

bool isPackaged(const std::string& ffmpegPath, const std::string& programPath) {
  auto folders = ffmpeg::packagedFolders(programPath);
  // The folder directly holding the binary is compared as text, so /opt/x/bin/ffmpeg matches only
  // an entry spelled /opt/x/bin.
  std::string folder = std::filesystem::path(ffmpegPath).parent_path().string();
  return std::ranges::find(folders, folder) != folders.end();
}

}  // namespace

Result<void> runSelfTest(const SelfTest& test, Findings& findings) {
  TRY_WITH(waitForDetection(test.ffmpeg, test.limits.detection, test.stop), "ffmpeg detection did not finish");

  auto status = test.ffmpeg.status();
  auto encoderArgs = test.ffmpeg.EncoderArgs("fast", false);
  // Recorded ahead of the availability check, so a report of missing tools still shows what
  // detection returned.
  findings.executable = test.programPath;
  findings.ffmpeg_path = status.ffmpegPath;
  findings.ffprobe_path = status.ffprobePath;
  findings.encoder = encoderArgs.at(1);
  if (!status.available || status.ffprobePath.empty()) return fail("packaged ffmpeg/ffprobe not found");

  findings.ffmpeg_is_packaged = isPackaged(status.ffmpegPath, test.programPath);
  if (!*findings.ffmpeg_is_packaged) return failf("ffmpeg resolved to {}, which is outside the package", status.ffmpegPath);

  // A fixed point in time, not a limit per command: if the version call takes 5 of 120 seconds,
  // encode and probe share the other 115.
  auto deadline = Clock::now() + test.limits.commands;
  FFmpegOutput version = TRY(callFFmpeg(FFmpegCall{.argv = {status.ffmpegPath, "-version"},
                                                   .failed = "ffmpeg -version failed",
                                                   .stop = test.stop,
                                                   .deadline = deadline,
                                                   .maxOut = kMaxAnswer}));
  std::string_view text = trimAsciiSpace(version.out);
  // Without a line feed, find gives npos and substr keeps the whole text.
  findings.ffmpeg_version = std::string(text.substr(0, text.find('\n')));

  auto folder = TRY(ScratchFolder::create("kadrilux-smoke-"));
  std::string video = folder.file("smoke.mp4");
  std::vector<std::string> encode = {status.ffmpegPath, "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc=size=320x240:rate=15:duration=1"};
  // ffmpeg applies options to the next file named, so the encoder's go after the input and before
  // the output path.
  encode.insert(encode.end(), encoderArgs.begin(), encoderArgs.end());
  encode.insert(encode.end(), {"-t", "1", "-y", video});
  // The report names the status as well as ffmpeg's words: an encoder the package lacks
  // is told apart from one that crashed.
  TRY_VOID(callFFmpeg(FFmpegCall{
      .argv = std::move(encode),
      .failed = "packaged encode failed",
      .stop = test.stop,
      .deadline = deadline,
      .explain = [](std::string_view status, const StderrTail& tail) -> std::optional<std::string> {
        return fmt::format("packaged encode failed: {}: {}", status, meaningfulLines(tail));
      },
  }));

  struct stat st {};
  // A zero exit status is not enough; the clip must also exist and hold bytes before its size is
  // recorded.
  if (::stat(video.c_str(), &st) != 0 || st.st_size == 0) return fail("packaged encode produced no output");
  findings.encoded_bytes = st.st_size;

  FFmpegOutput probed = TRY(callFFmpeg(FFmpegCall{
      .argv = {status.ffprobePath, "-loglevel", "error", "-show_entries", "stream=codec_name", "-select_streams", "v:0",
               "-of", "default=nw=1:nk=1", video},
      .failed = "ffprobe failed",
      .stop = test.stop,
      .deadline = deadline,
      .maxOut = kMaxAnswer,
  }));
  // nw=1:nk=1 makes ffprobe print the bare value, such as h264. The name is recorded, not compared
  // with an expected codec.
  findings.encoded_codec = std::string(trimAsciiSpace(probed.out));
  return {};
}

}  // namespace kx::smoke
