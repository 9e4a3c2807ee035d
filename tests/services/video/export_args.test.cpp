/*
 * Pins down the ffmpeg argument lists for the two kinds of export, a picture with sound and a
 * video with new sound, and the lengths expected of the results. Each test fills an options
 * struct, passes it to a builder together with one shared block of encoder arguments, and compares
 * the returned list whole, by its leading part, or by searching for a single option such as "-t".
 * The duration functions get the same options, so the trim rules are checked on both sides. The
 * last two tests cover how JSON input sets the volume and which picture sizes are refused.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "services/ffmpeg/encoder.h"
#include "services/video/export_args.h"

namespace kx {
namespace {

// The builders take this block ready-made and insert it unchanged, so the tests look for it as a
// unit and do not depend on the flags it holds.
const Args kEncoder = ffmpeg::encoderArgs(ffmpeg::VideoEncoder::Libx264, "high", true);

// Builds a whole expected command. The encoder block sits in the middle, so the expectation is
// given as what precedes it and what follows it.
Args spliced(std::initializer_list<std::string> head, std::initializer_list<std::string> tail) {
  Args out(head);
  out.insert(out.end(), kEncoder.begin(), kEncoder.end());
  out.insert(out.end(), tail);
  return out;
}

// Only the duration is set; the other fields keep their defaults.
MediaInfo lasting(double seconds) { return MediaInfo{.duration = seconds}; }

TEST(ImageToVideoArgs, WorkedExampleWordForWord) {
  ImageVideoOpts opts{.imagePath = "/in/cover art.png", .audioPath = "/in/song.mp3", .outputPath = "/out/v.mp4",
                      .audioStart = 2, .audioEnd = 12, .quality = "high"};
  // ffmpeg applies "-ss" to the input that follows it, so it must stand before the sound's "-i".
  // "-t" carries a span, not an end: 12 - 2 = 10. The path with a space stays one argument without
  // quotes, and the unset volume comes out as 1.10.
  EXPECT_EQ(imageToVideoArgs(opts, kEncoder),
            spliced({"-ss", "2.000", "-i", "/in/song.mp3", "-loop", "1", "-f", "image2pipe", "-i", "/in/cover art.png", "-f", "mp4", "-vf",
                     "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-filter:a", "volume=1.10", "-t", "10.000"},
                    {"-c:a", "aac", "-ac", "2", "-b:a", "320k", "-ar", "44100", "-movflags", "faststart", "-shortest",
                     "-y", "/out/v.mp4"}));
  EXPECT_EQ(imageToVideoDuration(opts, lasting(20)), 10);
}

TEST(ImageToVideoArgs, OptionalPartsAndExpectedDuration) {
  struct Case {
    const char* what;
    ImageVideoOpts opts;
    std::optional<MediaInfo> audio;
    Args head;  // everything before the encoder arguments
    double expected;
  };
  // Rounds each side up to an even number: a width of 401 gives ceil(200.5) * 2 = 402, while 400
  // stays 400.
  const std::string pad = "pad=ceil(iw/2)*2:ceil(ih/2)*2";
  // In the filter chain the crop comes first, then the scaling, and the padding last, so that it
  // evens out whatever size the earlier steps leave. ffmpeg's crop takes width, height, x, y,
  // hence 3, 4, 100, 50 in the options becomes "100:50:3:4". Without audio information and without
  // a trim the expected length is 0.
  for (const auto& c : std::vector<Case>{
           {"untrimmed, volume 1", {.imagePath = "i", .audioPath = "a", .volume = 1}, lasting(7),
            {"-i", "a", "-loop", "1", "-f", "image2pipe", "-i", "i", "-f", "mp4", "-vf", pad, "-filter:a", "volume=1.00"}, 7},
           {"crop applied",
            {.imagePath = "i", .audioPath = "a", .cropX = 3, .cropY = 4, .cropW = 100, .cropH = 50, .volume = 0.5},
            std::nullopt,
            {"-i", "a", "-loop", "1", "-f", "image2pipe", "-i", "i", "-f", "mp4", "-vf", "crop=100:50:3:4," + pad, "-filter:a",
             "volume=0.50"},
            0},
           {"a preset's size: cropped, then scaled to it",
            {.imagePath = "i", .audioPath = "a", .cropX = 656, .cropY = 0, .cropW = 608, .cropH = 1080,
             .outputWidth = 1080, .outputHeight = 1920, .volume = 1},
            lasting(7),
            {"-i", "a", "-loop", "1", "-f", "image2pipe", "-i", "i", "-f", "mp4", "-vf",
             "crop=608:1080:656:0,scale=1080:1920:flags=lanczos," + pad, "-filter:a", "volume=1.00"},
            7},
           {"width 0: no crop", {.imagePath = "i", .audioPath = "a", .cropW = 0, .cropH = 300}, lasting(3),
            {"-i", "a", "-loop", "1", "-f", "image2pipe", "-i", "i", "-f", "mp4", "-vf", pad, "-filter:a", "volume=1.10"}, 3},
           {"start without end: -ss, no -t, whole duration", {.imagePath = "i", .audioPath = "a", .audioStart = 5},
            lasting(30),
            {"-ss", "5.000", "-i", "a", "-loop", "1", "-f", "image2pipe", "-i", "i", "-f", "mp4", "-vf", pad, "-filter:a",
             "volume=1.10"},
            30},
           {"end before start: no -t", {.imagePath = "i", .audioPath = "a", .audioStart = 4, .audioEnd = 4},
            lasting(9),
            {"-ss", "4.000", "-i", "a", "-loop", "1", "-f", "image2pipe", "-i", "i", "-f", "mp4", "-vf", pad, "-filter:a",
             "volume=1.10"},
            0},  // the span, though empty, is what the expected length takes
           {"end past the audio: duration stays the audio's", {.imagePath = "i", .audioPath = "a", .audioEnd = 50},
            lasting(20),
            {"-i", "a", "-loop", "1", "-f", "image2pipe", "-i", "i", "-f", "mp4", "-vf", pad, "-filter:a", "volume=1.10", "-t",
             "50.000"},
            20},
       }) {
    Args args = imageToVideoArgs(c.opts, kEncoder);
    // Must stop the test when it fails: the next line steps head.size() elements into the list,
    // which is undefined on a shorter one.
    ASSERT_GE(args.size(), c.head.size()) << c.what;
    EXPECT_EQ(Args(args.begin(), args.begin() + static_cast<long>(c.head.size())), c.head) << c.what;
    // The encoder block has to follow the head at once. What comes after it is left to the
    // word-for-word test.
    EXPECT_EQ(Args(args.begin() + static_cast<long>(c.head.size()),
                      args.begin() + static_cast<long>(c.head.size() + kEncoder.size())),
              kEncoder)
        << c.what;
    EXPECT_DOUBLE_EQ(imageToVideoDuration(c.opts, c.audio), c.expected) << c.what;
  }
}

TEST(ReplaceAudioArgs, WordForWord) {
  ReplaceAudioOpts opts{.videoPath = "/v/clip.mov", .audioPath = "/a/new.wav", .outputPath = "out.mp4",
                        .audioStart = 1, .audioEnd = 0, .videoStart = 3, .videoEnd = 8,
                        .cropX = 2, .cropY = 0, .cropW = 64, .cropH = 48};
  // Each "-ss" stands before its own "-i", so video and sound are trimmed separately. The maps
  // take the picture from input 0 and the sound from input 1, which leaves the clip's own sound
  // out. An audio end of 0 means no end, so only the video span counts: 8 - 3 = 5.
  EXPECT_EQ(replaceAudioArgs(opts, kEncoder),
            spliced({"-ss", "3.000", "-i", "/v/clip.mov", "-ss", "1.000", "-i", "/a/new.wav", "-map", "0:v:0", "-map",
                     "1:a:0", "-vf", "crop=64:48:2:0,pad=ceil(iw/2)*2:ceil(ih/2)*2"},
                    {"-filter:a", "volume=1.10", "-c:a", "aac", "-ac", "2", "-b:a", "320k", "-ar", "44100", "-t",
                     "5.000", "-movflags", "faststart", "-shortest", "-y", "out.mp4"}));
}

TEST(ReplaceAudioArgs, LengthIsTheShorterTrimmedSpan) {
  struct Case {
    double videoStart, videoEnd, audioStart, audioEnd;
    double length;  // 0: no "-t"
  };
  // With both sides trimmed the smaller span wins: video 0-10 and audio 2-4 give min(10, 2) = 2. A
  // side whose end is 0 sets no limit. A negative start counts as 0, so audio -5 to 10 is 10
  // seconds long, not 15.
  for (auto c : std::initializer_list<Case>{
           {3, 8, 0, 20, 5},   // the video span is shorter
           {0, 0, 1, 4, 3},    // video untrimmed, audio trimmed
           {0, 0, 0, 0, 0},    // neither: -shortest decides
           {1, 4, 0, 10, 3},   // the span the issue's export uses
           {0, 10, 2, 4, 2},   // the audio span is shorter
           {5, 5, 0, 0, 0},    // an empty video span
           {0, 0, -5, 10, 10},  // a negative start trims nothing and lengthens nothing
           {-2, 6, 0, 0, 6},
       }) {
    ReplaceAudioOpts opts{.videoPath = "v", .audioPath = "a", .outputPath = "o", .audioStart = c.audioStart,
                          .audioEnd = c.audioEnd, .videoStart = c.videoStart, .videoEnd = c.videoEnd};
    Args args = replaceAudioArgs(opts, kEncoder);
    auto t = std::find(args.begin(), args.end(), "-t");
    std::string where = fmt::format("video {}-{} audio {}-{}", c.videoStart, c.videoEnd, c.audioStart, c.audioEnd);
    // The lengths are literals from the table, so the exact comparison with 0 is reliable.
    if (c.length == 0) {
      EXPECT_EQ(t, args.end()) << where;
    } else {
      // Has to be an ASSERT, because the lines below read the elements after t.
      ASSERT_NE(t, args.end()) << where;
      EXPECT_EQ(*(t + 1), fmt::format("{:.3f}", c.length)) << where;
      EXPECT_EQ(*(t + 2), "-movflags") << "-t comes after the audio options";
    }
  }
}

TEST(ReplaceAudioArgs, ExpectedDurationIsTheOutputsRealLength) {
  struct Case {
    const char* what;
    double videoStart, videoEnd, audioStart, audioEnd;
    std::optional<MediaInfo> video;
    double expected;
  };
  // Unlike "-t", the expected length also depends on how long the video is. An end of 40 in a 30
  // second video counts as 30, giving 30 - 3 = 27, and a start of 10 without an end leaves 30 - 10
  // = 20. A shorter sound span still wins: video 2-12 with sound 0-4 gives 4. Without a probe and
  // without trims the answer is 0.
  for (const auto& c : std::vector<Case>{
           {"no video probe", 0, 0, 0, 0, std::nullopt, 0},
           {"video from 10 to its end", 10, 0, 0, 0, lasting(30), 20},
           {"video trimmed 3-8", 3, 8, 0, 20, lasting(30), 5},
           {"video end past its length", 3, 40, 0, 0, lasting(30), 27},
           {"untrimmed", 0, 0, 0, 0, lasting(12.5), 12.5},
           {"sound trimmed 1-4: -t 3 cuts the video", 0, 0, 1, 4, lasting(30), 3},
           {"sound span shorter than the video span", 2, 12, 0, 4, lasting(30), 4},
           {"negative sound start", 0, 0, -5, 10, lasting(30), 10},
           {"negative video start", -2, 6, 0, 0, lasting(30), 6},
       }) {
    ReplaceAudioOpts opts{.audioStart = c.audioStart, .audioEnd = c.audioEnd, .videoStart = c.videoStart,
                          .videoEnd = c.videoEnd};
    EXPECT_DOUBLE_EQ(replaceAudioDuration(opts, c.video), c.expected) << c.what;
  }
}

TEST(ImageToVideoArgs, NegativeStartTrimsNothing) {
  ImageVideoOpts opts{.imagePath = "i", .audioPath = "a", .audioStart = -3, .audioEnd = 10};
  // The start of -3 counts as 0: no "-ss" is written, and the span is 10 - 0 = 10 rather than 13.
  // The duration function has to agree with it.
  Args args = imageToVideoArgs(opts, kEncoder);
  EXPECT_EQ(std::find(args.begin(), args.end(), "-ss"), args.end());
  auto t = std::find(args.begin(), args.end(), "-t");
  ASSERT_NE(t, args.end());
  EXPECT_EQ(*(t + 1), "10.000");
  EXPECT_DOUBLE_EQ(imageToVideoDuration(opts, lasting(20)), 10);
}

// What the page sends decides the gain: a missing volume is the usual 1.1, a chosen 0 is
// silence (it used to be read as "missing" and came out louder than 100 %).
TEST(ExportVolume, MissingMeansTheDefaultAndZeroIsSilence) {
  struct Case {
    const char* sent;
    const char* filter;
  };
  // Values from 0 up pass through unchanged, while -2 is raised to 0 and so is silent as well.
  for (auto c : {Case{R"({"imagePath":"i","audioPath":"a"})", "volume=1.10"},
                 Case{R"({"imagePath":"i","audioPath":"a","volume":0})", "volume=0.00"},
                 Case{R"({"imagePath":"i","audioPath":"a","volume":0.9})", "volume=0.90"},
                 Case{R"({"imagePath":"i","audioPath":"a","volume":-2})", "volume=0.00"}}) {
    auto image = Json::parse(c.sent).get<ImageVideoOpts>();
    // The same JSON feeds both structs although it has no videoPath, so reading it must accept an
    // absent path.
    auto replace = Json::parse(c.sent).get<ReplaceAudioOpts>();
    for (const Args& args : {imageToVideoArgs(image, kEncoder), replaceAudioArgs(replace, kEncoder)}) {
      EXPECT_NE(std::find(args.begin(), args.end(), c.filter), args.end()) << c.sent;
    }
  }
}

// What the export would hold: the preset's size, else the crop's, else the source's; under
// 64 pixels on a side is refused before anything runs.
TEST(ExportPictureSize, SmallerThanSixtyFourOnASideIsRefused) {
  struct Case {
    ImageVideoOpts opts;
    int sourceWidth, sourceHeight;
    std::string error;  // "" when taken
  };
  const std::string small = "the video would be ";
  // One short side is enough for a refusal, as 32 x 900 shows, and exactly 64 x 64 is still taken.
  // A crop of 32 x 57 passes when the output is 1080 x 1920, because the output size is the one
  // that is judged; for the same reason a 1 x 1 source passes with that preset.
  for (const auto& c : std::vector<Case>{
           {{}, 1920, 1080, ""},
           {{}, 1, 1, small + "1 x 1 pixels, too small to play well: choose a picture or a crop of at least 64 pixels on each side"},
           {{.cropW = 32, .cropH = 900}, 1920, 1080, small + "32 x 900 pixels, too small to play well: choose a picture or a crop of at least 64 pixels on each side"},
           {{.cropW = 32, .cropH = 57, .outputWidth = 1080, .outputHeight = 1920}, 1920, 1080, ""},
           {{.outputWidth = 1080, .outputHeight = 1920}, 1, 1, ""},
           {{}, 64, 64, ""},
       }) {
    auto checked = checkPictureSize(c.opts, c.sourceWidth, c.sourceHeight);
    // Success is turned into an empty text, so one comparison covers both accepted and refused
    // sizes.
    EXPECT_EQ(checked ? "" : checked.error().message, c.error) << c.sourceWidth << "x" << c.sourceHeight;
  }
}

}  // namespace
}  // namespace kx
