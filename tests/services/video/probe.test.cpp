#include <gtest/gtest.h>

#include <fstream>

#include "core/files.h"
#include "core/sha256.h"
#include "services/video/fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Media made once for every probe test.
class ProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new test::TempDir;
    test::makeClip(media->str("clip one.mp4"), 2);
    test::makeSine(media->str("tön.mp3"), 3);
    test::makePicture(media->str("odd.png"), 641, 359);
    std::ofstream(media->str("notes.txt")) << "not media";
    std::ofstream{media->str("empty.mp4")};
  }
  static void TearDownTestSuite() { delete media; }
  static test::TempDir* media;
};
test::TempDir* ProbeTest::media = nullptr;

TEST_F(ProbeTest, MediaInfoFromFFprobeAndFromTheFFmpegFallback) {
  test::VideoFixture withProbe(test::Tools::Both), fallback(test::Tools::FFmpegOnly);
  ASSERT_TRUE(fallback.ffmpeg->FFprobePath().empty());
  struct Case {
    const char* file;
    double duration;
    int width, height;
    bool hasAudio, hasVideo;
  };
  for (auto c : std::initializer_list<Case>{
           {"clip one.mp4", 2, 320, 240, true, true},
           {"tön.mp3", 3, 0, 0, true, false},
           {"odd.png", 0, 641, 359, false, true},
       }) {
    for (auto* fx : {&withProbe, &fallback}) {
      auto info = fx->service->GetMediaInfo(media->str(c.file));
      ASSERT_TRUE(info) << c.file << ": " << info.error().message;
      EXPECT_NEAR(info->duration, c.duration, 0.1) << c.file;
      EXPECT_EQ(info->width, c.width) << c.file;
      EXPECT_EQ(info->height, c.height) << c.file;
      EXPECT_EQ(info->hasAudio, c.hasAudio) << c.file;
      EXPECT_EQ(info->hasVideo, c.hasVideo) << c.file;
      EXPECT_EQ(info->audioOnly, c.hasAudio && !c.hasVideo) << c.file;
      EXPECT_EQ(info->format, "");
    }
  }
  // What ffprobe refuses is an error in a creator's words, the technical cause after; the
  // fallback answers zero values.
  const std::string notMedia = "it is not a picture, sound or video FFmpeg can read (ffprobe failed: exit status 1)";
  for (const char* file : {"notes.txt", "empty.mp4"}) {
    auto refused = withProbe.service->GetMediaInfo(media->str(file));
    ASSERT_FALSE(refused) << file;
    EXPECT_EQ(refused.error().message, notMedia) << file;
    EXPECT_EQ(refused.error().code, ErrorCode::invalidInput) << file;
    auto zeros = fallback.service->GetMediaInfo(media->str(file));
    ASSERT_TRUE(zeros) << file;
    EXPECT_EQ(Json(*zeros), Json(MediaInfo{})) << file;
  }
  // A file that is gone or a folder is named so before any program is asked, with either tool.
  struct Refusal {
    std::string path, message;
    ErrorCode code;
  };
  for (const auto& r : {Refusal{media->str("missing.mp3"), "the file is no longer there", ErrorCode::notFound},
                        Refusal{media->str(""), "it is a folder, not a file", ErrorCode::invalidInput}}) {
    for (auto* fx : {&withProbe, &fallback}) {
      auto refused = fx->service->GetMediaInfo(r.path);
      ASSERT_FALSE(refused) << r.path;
      EXPECT_EQ(refused.error().message, r.message) << r.path;
      EXPECT_EQ(refused.error().code, r.code) << r.path;
    }
  }
  // A name ffmpeg would read as an option or a protocol is still a file: these two hold
  // text, which ffprobe refuses, where the option would print its version and the protocol
  // would read the sound twice.
  auto previous = fs::current_path();
  fs::current_path(media->path());
  for (const char* name : {"-version", "concat:tön.mp3|tön.mp3"}) {
    std::ofstream(name) << "not media";
    auto refused = withProbe.service->GetMediaInfo(name);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().message, notMedia) << name;
  }
  fs::current_path(previous);
}

TEST_F(ProbeTest, WithoutFFmpegEveryToolCallSaysSo) {
  test::VideoFixture fx(test::Tools::None);
  std::string clip = media->str("clip one.mp4");
  EXPECT_EQ(fx.service->GetMediaInfo(clip).error().message, "ffmpeg not available");
  EXPECT_EQ(fx.service->GenerateWaveformData(clip, 10).error().message, "ffmpeg not available");
  EXPECT_EQ(fx.service->GetVideoThumbnail(clip, 1).error().message, "ffmpeg not available");
  EXPECT_EQ(fx.service->GetMediaInfo(clip).error().code, ErrorCode::unavailable);
  const char* exportMessage = "ffmpeg not available — install it or let Kadrilux download it";
  EXPECT_EQ(fx.service->MakeVideoFromImage({.imagePath = media->str("odd.png"), .audioPath = media->str("tön.mp3"),
                                            .outputPath = fx.root.str("o.mp4")})
                .error()
                .message,
            exportMessage);
  EXPECT_EQ(fx.service->ReplaceVideoAudio({.videoPath = clip, .audioPath = media->str("tön.mp3"),
                                           .outputPath = fx.root.str("o.mp4")})
                .error()
                .message,
            exportMessage);
  EXPECT_FALSE(fs::exists(fx.root.str("o.mp4")));
}

TEST_F(ProbeTest, ThumbnailsAreNamedByTheWholePathAndNeverStale) {
  test::VideoFixture fx;
  test::TempDir other;
  test::makeClip(other.str("clip one.mp4"), 1);
  auto first = fx.service->GetVideoThumbnail(media->str("clip one.mp4"), 1.5);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, *privateTempDir() + "/kadrilux_thumb_" + sha256Hex(media->str("clip one.mp4")) + ".jpg");
  EXPECT_TRUE(fx.service->IsAllowed(*first));
  auto info = test::probe(*first);
  EXPECT_EQ(info["streams"][0]["codec_name"], "mjpeg");
  EXPECT_EQ(info["streams"][0]["width"], 320);
  auto firstBytes = readFile(*first).value_or("");

  // Another folder's clip of the same name gets its own thumbnail and leaves this one be.
  auto second = fx.service->GetVideoThumbnail(other.str("clip one.mp4"), 0);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_NE(*second, *first);
  EXPECT_EQ(readFile(*first).value_or(""), firstBytes);

  // A time past the end writes no picture: that is a failure, not the older thumbnail.
  auto pastEnd = fx.service->GetVideoThumbnail(media->str("clip one.mp4"), 30);
  ASSERT_FALSE(pastEnd) << *pastEnd;
  EXPECT_TRUE(pastEnd.error().message.starts_with("thumbnail extraction failed: ")) << pastEnd.error().message;
  EXPECT_EQ(pastEnd.error().message, "thumbnail extraction failed: no frame at or before 30.000 s");
  EXPECT_FALSE(fs::exists(*first)) << "the older thumbnail was removed before the run";

  auto failed = fx.service->GetVideoThumbnail(media->str("notes.txt"), 0);
  ASSERT_FALSE(failed);
  // What ffmpeg said, without its banner and build configuration before it.
  EXPECT_EQ(failed.error().message,
            "thumbnail extraction failed: " + media->str("notes.txt") + ": Invalid data found when processing input");
}

// The picture of a moment is the frame shown then: the last one that starts at or before
// it, also a moment before the end, where no frame starts any more.
TEST_F(ProbeTest, ThumbnailIsTheFrameShownAtTheMoment) {
  test::VideoFixture fx;
  const std::string clip = media->str("clip one.mp4");  // 2 s at 25 frames a second
  auto pictureAt = [&](double seconds) -> std::string {
    auto thumbnail = fx.service->GetVideoThumbnail(clip, seconds);
    EXPECT_TRUE(thumbnail) << seconds << " s: " << thumbnail.error().message;
    return thumbnail ? readFile(*thumbnail).value_or("") : "";
  };
  struct Case {
    double moment, frameStart;
  };
  for (const auto& c : std::vector<Case>{{0, 0}, {1.53, 1.52}, {1.55, 1.52}, {1.56, 1.56}, {1.99, 1.96}, {2.0, 1.96}}) {
    SCOPED_TRACE(c.moment);
    std::string shown = pictureAt(c.moment);
    ASSERT_TRUE(shown.starts_with("\xff\xd8\xff"));
    EXPECT_TRUE(shown == pictureAt(c.frameStart)) << "not the frame that starts at " << c.frameStart << " s";
  }
  EXPECT_TRUE(pictureAt(1.52) != pictureAt(1.56)) << "neighbouring frames differ";
}

TEST_F(ProbeTest, ThumbnailOfAPercentNameInAPercentFolder) {
  test::VideoFixture fx;
  test::makeClip(fx.root.str("clip%d.mp4"), 1);
  test::ScopedEnv tmpdir("TMPDIR", fx.root.folder("tmp%d"));
  auto thumbnail = fx.service->GetVideoThumbnail(fx.root.str("clip%d.mp4"), 0.5);
  ASSERT_TRUE(thumbnail) << thumbnail.error().message;
  EXPECT_TRUE(thumbnail->starts_with(fx.root.str("tmp%d/"))) << *thumbnail;
  EXPECT_TRUE(readFile(*thumbnail).value_or("").starts_with("\xff\xd8\xff")) << "a JPEG at the very name";
  EXPECT_FALSE(fs::exists(fx.root.str("tmp1"))) << "nothing numbered beside it";
}

}  // namespace
}  // namespace kx
