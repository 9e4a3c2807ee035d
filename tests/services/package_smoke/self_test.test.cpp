// The self-test's steps against the real ffmpeg and ffprobe, laid out in the folders a
// packaged build, a PATH or nothing at all would give.

#include <gtest/gtest.h>

#include <filesystem>

#include "services/ffmpeg/encoder.h"
#include "services/ffmpeg/fixture.h"
#include "services/package_smoke/self_test.h"

namespace kx::smoke {
namespace {

using namespace std::chrono_literals;
using ffmpeg::VideoEncoder;
namespace fs = std::filesystem;

void linkTools(const std::string& folder, bool withFFprobe) {
  fs::create_symlink("/usr/bin/ffmpeg", folder + "/ffmpeg");
  if (withFFprobe) fs::create_symlink("/usr/bin/ffprobe", folder + "/ffprobe");
}

struct Outcome {
  Result<void> result;
  Findings findings;
};

// Detection runs to its end in the fixture's folders, then the test runs from "app".
Outcome selfTestAfterDetection(test::FFmpegFixture& f, std::optional<VideoEncoder> forceEncoder = {}) {
  auto service = f.make();
  EXPECT_TRUE(service->startup());
  f.awaitDetection(*service);
  VideoEncoder chosen = ffmpeg::currentEncoder();
  if (forceEncoder) ffmpeg::setCurrentEncoder(*forceEncoder);
  Outcome outcome{{}, initialFindings()};
  outcome.result = runSelfTest(SelfTest{.ffmpeg = *service, .programPath = *f.settings.programPath}, outcome.findings);
  ffmpeg::setCurrentEncoder(chosen);
  return outcome;
}

TEST(PackageSmokeSelfTest, PackagedFFmpegEncodesAndProbesAClip) {
  test::FFmpegFixture f;
  linkTools(f.app, true);
  auto [result, findings] = selfTestAfterDetection(f);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(findings.executable, f.app + "/kadrilux");
  EXPECT_EQ(findings.ffmpeg_path, f.app + "/ffmpeg");
  EXPECT_EQ(findings.ffprobe_path, f.app + "/ffprobe");
  EXPECT_EQ(findings.ffmpeg_is_packaged, true);
  EXPECT_EQ(findings.encoder, "libx264");
  EXPECT_EQ(findings.encoded_codec, "h264");
  EXPECT_GT(findings.encoded_bytes.value_or(0), 0);
  ASSERT_TRUE(findings.ffmpeg_version);
  EXPECT_TRUE(findings.ffmpeg_version->starts_with("ffmpeg version ")) << *findings.ffmpeg_version;
  EXPECT_EQ(findings.ffmpeg_version->find('\n'), std::string::npos);
}

// The codec read back follows the encoder in use; an encoder this ffmpeg lacks fails the
// encode with ffmpeg's own words.
TEST(PackageSmokeSelfTest, CodecReadBackFollowsTheEncoder) {
  struct Case {
    VideoEncoder encoder;
    std::string codec;  // empty: the encode fails
  };
  for (const Case& c : {Case{VideoEncoder::Mpeg4, "mpeg4"}, Case{VideoEncoder::Libopenh264, ""}}) {
    std::string name(ffmpeg::encoderName(c.encoder));
    SCOPED_TRACE(name);
    test::FFmpegFixture f;
    linkTools(f.app, true);
    auto [result, findings] = selfTestAfterDetection(f, c.encoder);
    EXPECT_EQ(findings.encoder, name);
    if (c.codec.empty()) {
      ASSERT_FALSE(result);
      EXPECT_TRUE(result.error().message.starts_with("packaged encode failed: exit status ")) << result.error().message;
      EXPECT_NE(result.error().message.find("libopenh264"), std::string::npos) << result.error().message;
      EXPECT_FALSE(findings.encoded_bytes);
    } else {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(findings.encoded_codec, c.codec);
    }
  }
}

TEST(PackageSmokeSelfTest, StopsBeforeEncodingUnlessFFmpegIsThePackagedOne) {
  struct Case {
    const char* name;
    bool appFFmpeg, appFFprobe, pathTools;
    std::string error;  // "<path>" stands for the fixture's PATH folder
    std::optional<bool> packaged;
  };
  const Case cases[] = {
      {"only on the PATH", false, false, true, "ffmpeg resolved to <path>/ffmpeg, which is outside the package", false},
      {"nowhere", false, false, false, "packaged ffmpeg/ffprobe not found", std::nullopt},
      {"no ffprobe anywhere", true, false, false, "packaged ffmpeg/ffprobe not found", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FFmpegFixture f;
    if (c.appFFmpeg) linkTools(f.app, c.appFFprobe);
    if (c.pathTools) linkTools(f.path, true);
    auto [result, findings] = selfTestAfterDetection(f);
    std::string error = c.error;
    if (auto at = error.find("<path>"); at != std::string::npos) error.replace(at, 6, f.path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, error);
    EXPECT_EQ(findings.ffmpeg_is_packaged, c.packaged);
    EXPECT_EQ(findings.executable, f.app + "/kadrilux");
    EXPECT_TRUE(findings.encoder);
    EXPECT_FALSE(findings.ffmpeg_version);
    EXPECT_FALSE(findings.encoded_bytes);
  }
}

TEST(PackageSmokeSelfTest, DetectionThatNeverEndsFailsAtTheLimitOrOnStop) {
  test::FFmpegFixture f;
  auto service = f.make();  // never started: its detection never ends
  {
    auto findings = initialFindings();
    auto result = runSelfTest(SelfTest{.ffmpeg = *service, .programPath = f.app + "/kadrilux", .limits = {.detection = 50ms}},
                              findings);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "ffmpeg detection did not finish: deadline exceeded");
    EXPECT_FALSE(findings.executable);
  }
  {
    std::stop_source stop;
    stop.request_stop();
    auto findings = initialFindings();
    auto result = runSelfTest(SelfTest{.ffmpeg = *service, .programPath = f.app + "/kadrilux", .stop = stop.get_token()},
                              findings);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "ffmpeg detection did not finish: cancelled");
  }
}

}  // namespace
}  // namespace kx::smoke
