/*
 * Feeds fixed text to the two parsers that fill a MediaInfo: parseProbeJson for ffprobe's JSON and
 * parseFFmpegDescription for the lines ffmpeg prints about an input. The first can fail and
 * returns an error for text it cannot use, while the second returns a plain MediaInfo whose fields
 * stay zero or false where nothing matched.
 */
#include <gtest/gtest.h>

#include "services/video/media_info.h"

namespace kx {
namespace {

TEST(ProbeJson, ReadsDurationSizesAndKinds) {
  struct Case {
    const char* what;
    const char* json;
    MediaInfo info;
  };
  // Fields not named in an expected value keep their defaults, so each case also checks that
  // nothing else was set. The container's 3.04 beats the stream's 3.0; without it the first audio
  // stream's 5.5 is taken, not the later 9.
  for (const auto& c : std::vector<Case>{
           {"video with sound",
            R"({"streams":[{"codec_type":"video","width":640,"height":480,"duration":"3.0"},
                           {"codec_type":"audio","duration":"2.9"}],"format":{"duration":"3.04","tags":{}}})",
            {.duration = 3.04, .width = 640, .height = 480, .hasAudio = true, .hasVideo = true}},
           {"container without duration: the audio stream's",
            R"({"streams":[{"codec_type":"audio","duration":"5.5"},{"codec_type":"audio","duration":"9"}],
                "format":{}})",
            {.duration = 5.5, .hasAudio = true, .audioOnly = true}},
           {"a later video stream's size wins (a cover picture)",
            R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","width":1,"height":2},
                           {"codec_type":"video","width":300,"height":300}],"format":{"duration":"N/A"}})",
            {.width = 300, .height = 300, .hasAudio = true, .hasVideo = true}},
           {"nothing known", R"({})", {}},
       }) {
    auto info = parseProbeJson(c.json);
    ASSERT_TRUE(info) << c.what << ": " << info.error().message;
    // Comparing as JSON covers the serialised fields in one step and prints both sides on failure.
    EXPECT_EQ(Json(*info), Json(c.info)) << c.what;
  }
  // Valid JSON is not enough: a width that is text and a top-level array both fail, whereas the
  // empty object above is accepted.
  for (const char* bad : {"", "not json", R"({"streams":[{"codec_type":"video","width":"wide"}]})", "[1]"}) {
    auto info = parseProbeJson(bad);
    ASSERT_FALSE(info) << bad;
    EXPECT_TRUE(info.error().message.starts_with("failed to parse ffprobe output: ")) << info.error().message;
  }
}

TEST(FFmpegDescription, ReadsWhatFFmpegPrintsForAnInput) {
  const char* text =
      "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':\n"
      "  Duration: 01:02:03.45, start: 0.000000, bitrate: 1000 kb/s\n"
      "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 1280x720 [SAR 1:1 "
      "DAR 16:9], 900 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n"
      "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 128 kb/s\n"
      "  Stream #0:2: Video: mjpeg, yuvj420p, 300x300 [SAR 1:1]\n"
      "At least one output file must be specified\n";
  MediaInfo info = parseFFmpegDescription(text);
  // 1 hour, 2 minutes and 3.45 seconds: 3600 + 120 + 3.45.
  EXPECT_DOUBLE_EQ(info.duration, 3723.45);
  // parseProbeJson does the reverse and lets a later video stream win. Within a line the last size
  // counts, so 1280x720 is taken although 0x31637661 before it also has digits around an x.
  EXPECT_EQ(info.width, 1280) << "the first video line decides";
  EXPECT_EQ(info.height, 720);
  EXPECT_TRUE(info.hasAudio && info.hasVideo && !info.audioOnly);

  struct Case {
    const char* text;
    double duration;
    int width, height;
    bool hasAudio;
  };
  for (auto c : std::initializer_list<Case>{
           {"Duration: N/A, Duration: 00:00:02.5\n", 2.05, 0, 0, false},  // the fraction counts hundredths
           {"  Stream #0:0: Audio: mp3, 44100 Hz\nDuration: 00:01:00.00", 60, 0, 0, true},
           {"Stream #0:0: Video: png, rgb24(pc), 641x359, 25 tbr 2x2\n", 0, 2, 2, false},  // the last size
           {"Video: h264 640x480\nStream #0:0: Data: none 10x10\n", 0, 0, 0, false},  // needs Stream before Video:
           {"", 0, 0, 0, false},
       }) {
    MediaInfo info = parseFFmpegDescription(c.text);
    EXPECT_DOUBLE_EQ(info.duration, c.duration) << c.text;
    EXPECT_EQ(info.width, c.width) << c.text;
    EXPECT_EQ(info.height, c.height) << c.text;
    // Holds for this table because each case with a recognised video line also has a size.
    EXPECT_EQ(info.hasVideo, c.width > 0) << c.text;
    EXPECT_EQ(info.hasAudio, c.hasAudio) << c.text;
    EXPECT_EQ(info.audioOnly, c.hasAudio && c.width == 0) << c.text;
  }
}

}  // namespace
}  // namespace kx
