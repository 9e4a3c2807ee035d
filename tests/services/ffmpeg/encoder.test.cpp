/*
 * Covers the choice of a video encoder from FFmpeg's encoder listing, the command-line arguments
 * that follow from an encoder and a quality word, and the wording of a detection timeout. Most
 * tests are tables: a row holds the input with its exact result, and a loop runs the function on
 * it. One test instead sets the current encoder, shared state that the calls after it read.
 */
#include <gtest/gtest.h>

#include "services/ffmpeg/encoder.h"
#include "services/ffmpeg/status.h"

namespace kx::ffmpeg {
namespace {

using namespace std::chrono_literals;

TEST(EncoderChoice, FirstPreferredNameInTheSecondFieldWins) {
  struct Case {
    const char* name;
    std::string listing;
    std::optional<VideoEncoder> chosen;
  };
  // The preference order is libx264, libopenh264, mpeg4, whatever the order of the lines, and a
  // name must equal the whole second field. In the second row libx264 stands only in the
  // description, so mpeg4 from the next line is chosen.
  const Case cases[] = {
      {"preference beats line order", " V..... mpeg4 MPEG-4\n V..... libx264 H.264\n", VideoEncoder::Libx264},
      {"name only in the description", " V..... h264_v4l2m2m uses libx264 libx264\n V..... mpeg4 x\n",
       VideoEncoder::Mpeg4},
      {"openh264 before mpeg4", " V..... mpeg4 x\n V..... libopenh264 y\n", VideoEncoder::Libopenh264},
      {"tabs and CRLF", "\tV.....\tlibx264\tx\r\n", VideoEncoder::Libx264},
      {"name must match exactly", " V..... libx264rgb x\n V..... libx2 y\n", std::nullopt},
      {"first field is not the name", "libx264 x\n", std::nullopt},
      {"a lone field", " libx264\n", std::nullopt},
      {"none of the three", " A..... aac AAC\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(chooseEncoder(c.listing), c.chosen) << c.name;
}

TEST(EncoderArguments, ExactRowsForEveryEncoderAndQuality) {
  using Args = std::vector<std::string>;
  struct Case {
    VideoEncoder encoder;
    std::string quality;
    // Adds -tune stillimage for libx264 only; the openh264 and mpeg4 rows with it set have no
    // extra argument.
    bool still;
    Args args;
  };
  // Quality words are matched by exact case, and an unknown or empty word gets the medium values:
  // High yields CRF 23, not the 18 of high.
  const Case cases[] = {
      {VideoEncoder::Libx264, "high", false, {"-c:v", "libx264", "-crf", "18", "-preset", "slow", "-pix_fmt", "yuv420p"}},
      {VideoEncoder::Libx264, "medium", false,
       {"-c:v", "libx264", "-crf", "23", "-preset", "medium", "-pix_fmt", "yuv420p"}},
      {VideoEncoder::Libx264, "fast", true,
       {"-c:v", "libx264", "-crf", "28", "-preset", "fast", "-pix_fmt", "yuv420p", "-tune", "stillimage"}},
      {VideoEncoder::Libx264, "Medium", false,
       {"-c:v", "libx264", "-crf", "23", "-preset", "medium", "-pix_fmt", "yuv420p"}},
      {VideoEncoder::Libx264, "High", false,
       {"-c:v", "libx264", "-crf", "23", "-preset", "medium", "-pix_fmt", "yuv420p"}},
      {VideoEncoder::Libopenh264, "high", false,
       {"-c:v", "libopenh264", "-rc_mode", "quality", "-b:v", "12M", "-pix_fmt", "yuv420p"}},
      {VideoEncoder::Libopenh264, "", true,
       {"-c:v", "libopenh264", "-rc_mode", "quality", "-b:v", "8M", "-pix_fmt", "yuv420p"}},
      {VideoEncoder::Libopenh264, "fast", true,
       {"-c:v", "libopenh264", "-rc_mode", "quality", "-b:v", "4M", "-pix_fmt", "yuv420p"}},
      {VideoEncoder::Mpeg4, "high", true, {"-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p"}},
      {VideoEncoder::Mpeg4, "anything", false, {"-c:v", "mpeg4", "-q:v", "4", "-pix_fmt", "yuv420p"}},
      {VideoEncoder::Mpeg4, "fast", false, {"-c:v", "mpeg4", "-q:v", "8", "-pix_fmt", "yuv420p"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoderArgs(c.encoder, c.quality, c.still), c.args) << encoderName(c.encoder) << " " << c.quality;
  }
}

TEST(EncoderArguments, FollowTheCurrentEncoder) {
  setCurrentEncoder(VideoEncoder::Mpeg4);
  EXPECT_EQ(currentEncoderArgs("fast", true)[1], "mpeg4");
  setCurrentEncoder(VideoEncoder::Libx264);
  // libx264 takes eight arguments and the still flag adds two. mpeg4 would give six, so the size
  // shows that the second set took effect.
  EXPECT_EQ(currentEncoderArgs("fast", true).size(), 10u);
}

TEST(DetectionTimeout, NamesTheLimitAndWhatWasGoingOn) {
  struct Case {
    std::chrono::milliseconds limit;
    const char* phase;
    const char* message;
    const char* detail;
  };
  // The message puts the phase into words, while the detail quotes its raw name. A limit of 60s
  // prints as 1m0s and 1500ms as 1.5s.
  const Case cases[] = {
      {60s, "probing-encoders", "FFmpeg detection timed out after 1m0s while listing FFmpeg encoders",
       R"(timed out after 1m0s during "probing-encoders")"},
      {60s, "locating-packaged", "FFmpeg detection timed out after 1m0s while looking for the bundled FFmpeg",
       R"(timed out after 1m0s during "locating-packaged")"},
      {60s, "searching-path", "FFmpeg detection timed out after 1m0s while searching PATH",
       R"(timed out after 1m0s during "searching-path")"},
      {1500ms, "starting", "FFmpeg detection timed out after 1.5s while starting up",
       R"(timed out after 1.5s during "starting")"},
  };
  for (const auto& c : cases) {
    auto [message, detail] = timeoutTexts(c.limit, c.phase);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(detail, c.detail);
  }
}

}  // namespace
}  // namespace kx::ffmpeg
