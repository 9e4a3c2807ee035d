/*
 * Runs ffmpeg on one media file, handing its standard output to the caller chunk by chunk and
 * reading its standard error for the clip's length and any sign of sound. SpillingAudio is a sink
 * for such chunks: add() during the decode, then finish(), then read memory() or fd() as spilled()
 * tells.
 */
#include "services/captions/audio_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "core/ffmpeg_call.h"
#include "core/sys.h"
#include "core/sys_error.h"
#include "core/text.h"

namespace kx::captions {

namespace {

// "HH:MM:SS.ss" as seconds.
std::optional<double> clockSeconds(std::string_view text) {
  // Hours and minutes end at a colon, seconds at a comma, a space or the end of the text:
  // "00:01:02.50, start" gives 0, 1 and 2.5, so 62.5.
  double parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    size_t end = i < 2 ? text.find(':') : text.find_first_of(", ");
    std::string_view piece = text.substr(0, end);
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[i]);
    // A number must fill its whole piece; trailing characters make the time unreadable instead of
    // being dropped.
    if (ec != std::errc() || ptr != piece.data() + piece.size() || piece.empty()) return std::nullopt;
    if (i < 2) {
      if (end == std::string_view::npos) return std::nullopt;
      text.remove_prefix(end + 1);
    }
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

}  // namespace

HeaderLine readHeaderLine(std::string_view line) {
  // ffmpeg indents these lines, and the prefixes below match at the very start.
  line = trimAsciiSpace(line);
  HeaderLine out;
  if (line.starts_with("Duration: ")) {
    out.duration = clockSeconds(line.substr(10));  // "N/A" reads as none
  } else if (line.starts_with("Stream #0:") && line.find(": Audio: ") != std::string_view::npos) {
    out.audioStream = true;
  }
  return out;
}

Result<AudioRun> decodeAudio(const AudioRequest& request) {
  // Order matters to ffmpeg: the mapping and the caller's codec arguments apply to the output
  // named after them, so "pipe:1" comes last.
  std::vector<std::string> argv{request.ffmpeg, "-nostdin", "-nostats", "-i",  request.path,
                                "-map",         "0:a:0",    "-vn",      "-sn", "-dn"};
  argv.insert(argv.end(), request.output.begin(), request.output.end());
  // ffmpeg otherwise flushes the pipe every few hundred bytes.
  argv.insert(argv.end(), {"-flush_packets", "0", "pipe:1"});

  AudioRun run;
  bool inInput = true, sawAudio = false;
  TRY_VOID(callFFmpeg(FFmpegCall{
      .argv = argv,
      .failed = "ffmpeg could not decode the audio",
      .cancelled = kCancelled,
      .stop = request.stop,
      .onStdout =
          [&](std::string_view chunk) {
            if (!request.stop.stop_requested()) request.onBytes(chunk);
          },
      .onStderrLine =
          [&](std::string_view line) {
            // The output's own description follows the input's and names its own streams.
            if (line.starts_with("Output #") || line.starts_with("Stream mapping:")) inInput = false;
            if (!inInput) return;
            HeaderLine header = readHeaderLine(line);
            if (header.audioStream) sawAudio = true;
            // The first non-zero length stands. onDuration may be left empty, but onBytes is
            // called untested and must be set.
            if (header.duration && run.duration == 0) {
              run.duration = *header.duration;
              if (request.onDuration) request.onDuration(run.duration);
            }
          },
      .tailBytes = 4096,
      // A file without sound fails on "-map 0:a:0" in words that do not say so.
      .explain = [&](std::string_view, const StderrTail&) -> std::optional<std::string> {
        if (!sawAudio) return kNoAudioTrack;
        return std::nullopt;
      },
  }));
  return run;
}

void SpillingAudio::add(std::string_view bytes) {
  if (failed_) return;
  // Counted before the write, so the size matches what is kept only if finish() succeeds.
  size_ += bytes.size();
  if (!spilled() && memory_.size() + bytes.size() <= limit_) {
    memory_.append(bytes);
    return;
  }
  if (auto ok = spill(bytes); !ok) failed_ = ok.error();
}

Result<void> SpillingAudio::spill(std::string_view bytes) {
  // Assigning file_ turns spilled() true, so the inner call for the held bytes goes straight to
  // the write. With a limit of 10 and 6 held, 4 more stay in memory; the next byte sends those 10
  // to the file first, then itself.
  if (!spilled()) {
    folder_ = TRY(ScratchFolder::create("kadrilux-audio-"));
    std::string path = folder_->file("audio");
    file_ = TRY(sys::open(path, {.flags = O_RDWR | O_CREAT | O_EXCL, .mode = 0600}));
    std::string held = std::exchange(memory_, std::string());
    TRY_VOID(spill(held));
  }
  return sys::writeAll(file_.get(), bytes, folder_->file("audio"));
}

Result<void> SpillingAudio::finish() {
  if (failed_) return std::unexpected(failed_->wrap("keep the audio"));
  // Writing left the offset at the end, where a reader of this descriptor would find nothing.
  if (spilled() && ::lseek(file_.get(), 0, SEEK_SET) != 0) {
    return std::unexpected(fileError("rewind", folder_->file("audio"), errno));
  }
  return {};
}

}  // namespace kx::captions
