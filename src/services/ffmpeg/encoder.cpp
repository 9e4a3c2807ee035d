/*
 * Picks the video encoder from the output of "ffmpeg -encoders" and turns an encoder and a quality
 * word into command-line arguments. detectEncoder runs the listing, chooseEncoder reads it, and
 * the choice goes into one process-wide atomic. When the listing fails or names none of the three,
 * the atomic keeps its earlier value, so callers still have an encoder to name.
 */
#include "services/ffmpeg/encoder.h"

#include <atomic>

#include "core/ffmpeg_call.h"
#include "core/log.h"

namespace kx::ffmpeg {

namespace {

std::atomic<VideoEncoder> g_current{VideoEncoder::Libopenh264};

constexpr VideoEncoder kPreference[] = {VideoEncoder::Libx264, VideoEncoder::Libopenh264, VideoEncoder::Mpeg4};

// A real listing is some 30 KiB; anything far beyond is not an encoder listing.
constexpr size_t kMaxListing = 4u << 20;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// For " V..... libx264 text" this skips the blanks, the flags and the gap, and returns "libx264".
// A line with fewer than two words gives an empty view, which matches no encoder.
std::string_view secondField(std::string_view line) {
  size_t i = 0;
  auto skipSpace = [&] { while (i < line.size() && isSpace(line[i])) ++i; };
  auto skipWord = [&] { while (i < line.size() && !isSpace(line[i])) ++i; };
  skipSpace();
  skipWord();
  skipSpace();
  size_t start = i;
  skipWord();
  return line.substr(start, i - start);
}

}  // namespace

std::string_view encoderName(VideoEncoder encoder) {
  switch (encoder) {
    case VideoEncoder::Libx264: return "libx264";
    case VideoEncoder::Mpeg4: return "mpeg4";
    case VideoEncoder::Libopenh264: break;
  }
  return "libopenh264";
}

VideoEncoder currentEncoder() { return g_current.load(); }
void setCurrentEncoder(VideoEncoder encoder) { g_current.store(encoder); }

std::optional<VideoEncoder> chooseEncoder(std::string_view listing) {
  for (VideoEncoder wanted : kPreference) {
    std::string_view rest = listing;
    while (!rest.empty()) {
      size_t nl = rest.find('\n');
      // With no newline left, npos as the length takes the remainder, so an unterminated last line
      // is read too.
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
      // The whole field is compared, so "libx264rgb" does not count as libx264.
      if (secondField(line) == encoderName(wanted)) return wanted;
    }
  }
  return std::nullopt;
}

std::vector<std::string> encoderArgs(VideoEncoder encoder, std::string_view quality, bool stillImage) {
  // The values index the three-entry tables below, so their order must match: High is 0 and picks
  // "18" and "slow", Fast is 2 and picks "28" and "fast".
  enum { High, Medium, Fast } level = quality == "high" ? High : quality == "fast" ? Fast : Medium;
  switch (encoder) {
    case VideoEncoder::Libx264: {
      const char* crf[] = {"18", "23", "28"};
      const char* preset[] = {"slow", "medium", "fast"};
      std::vector<std::string> args{"-c:v", "libx264", "-crf", crf[level], "-preset", preset[level],
                                    "-pix_fmt", "yuv420p"};
      if (stillImage) args.insert(args.end(), {"-tune", "stillimage"});
      return args;
    }
    case VideoEncoder::Mpeg4: {
      const char* q[] = {"2", "4", "8"};
      return {"-c:v", "mpeg4", "-q:v", q[level], "-pix_fmt", "yuv420p"};
    }
    case VideoEncoder::Libopenh264: break;
  }
  // Only libopenh264 gets here, as the other two cases return inside the switch.
  const char* rate[] = {"12M", "8M", "4M"};
  return {"-c:v", "libopenh264", "-rc_mode", "quality", "-b:v", rate[level], "-pix_fmt", "yuv420p"};
}

std::optional<std::string> detectEncoder(const std::string& ffmpegPath, const EncoderListing& listing) {
  if (ffmpegPath.empty()) return std::nullopt;
  // The tighter bound wins: with 3 s left of the detection and a limit of 10 s, the listing gets 3
  // s.
  auto deadline = std::min(listing.deadline, std::chrono::steady_clock::now() + listing.limit);
  auto run = callFFmpeg(
      FFmpegCall{.argv = {ffmpegPath, "-encoders"}, .stop = listing.stop, .deadline = deadline, .maxOut = kMaxListing});
  if (!run) {
    return fmt::format("could not list encoders ({}); using {}", run.error().message, encoderName(currentEncoder()));
  }
  auto chosen = chooseEncoder(run->out);
  // A listing that ran but offered none of the three returns no warning, just like a success, and
  // the current encoder stays.
  if (!chosen) return std::nullopt;
  setCurrentEncoder(*chosen);
  log::linef("[FFmpeg] Using video encoder: {}", encoderName(*chosen));
  return std::nullopt;
}

}  // namespace kx::ffmpeg
