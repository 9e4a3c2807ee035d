#pragma once
// The one H.264 encoder every export uses, chosen from what the found ffmpeg lists, and
// the exact encoder arguments for each quality.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kx::ffmpeg {

enum class VideoEncoder { Libx264, Libopenh264, Mpeg4 };

std::string_view encoderName(VideoEncoder encoder);

// Process-wide, replaced atomically; "libopenh264" until a detection chooses one.
VideoEncoder currentEncoder();
void setCurrentEncoder(VideoEncoder encoder);

// The first of libx264, libopenh264, mpeg4 that the listing of "ffmpeg -encoders" names
// in a line's second field, whatever the order of the lines.
std::optional<VideoEncoder> chooseEncoder(std::string_view listing);

// "high", "fast", and anything else (exact, case-sensitive) as medium. The still-image
// flag adds "-tune stillimage" for libx264 only.
std::vector<std::string> encoderArgs(VideoEncoder encoder, std::string_view quality, bool stillImage);
// encoderArgs for the process-wide current encoder, the one the last detection chose.
inline std::vector<std::string> currentEncoderArgs(std::string_view quality, bool stillImage) {
  return encoderArgs(currentEncoder(), quality, stillImage);
}

struct EncoderListing {
  std::chrono::steady_clock::time_point deadline;  // the detection's
  std::chrono::milliseconds limit{10'000};         // of the listing itself
  std::stop_token stop;
};

// Lists the encoders of `ffmpegPath` and replaces the current encoder when one of the
// three is offered. Returns the warning to record when the listing failed.
std::optional<std::string> detectEncoder(const std::string& ffmpegPath, const EncoderListing& listing);

}  // namespace kx::ffmpeg
