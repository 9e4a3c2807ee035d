#include <gtest/gtest.h>

#include "app/wiring.h"
#include "services/ffmpeg/fixture.h"
#include "support/scoped_env.h"

namespace kx {
namespace {

// The FFmpeg service comes first, and the page hears its status once its runtime is ready
// even though everything sent before was dropped.
TEST(AppWiring, FFmpegServiceFirstAndItsStatusResentOnRuntimeReady) {
  test::TempDir home;
  auto app = [&] {
    test::ScopedEnv homeFolder("HOME", home.str());
    return App::build(HostPlatform{});
  }();
  ASSERT_TRUE(app) << app.error().message;

  ASSERT_FALSE((*app)->services().empty());
  EXPECT_EQ((*app)->services().front(), (*app)->ffmpeg());
  EXPECT_EQ((*app)->ffmpeg()->downloadDir(), home.str(".config/kadrilux/bin"));
  EXPECT_TRUE((*app)->methods().has("FFmpegService", "GetStatus"));
  EXPECT_TRUE((*app)->methods().has("FFmpegService", "Redetect"));
  EXPECT_TRUE((*app)->methods().has("FFmpegService", "DownloadFFmpeg"));

  auto sink = std::make_shared<test::RecordingSink>();
  (*app)->events().attachSink(sink);
  (*app)->ffmpeg()->EmitStatus();  // gate closed: dropped
  (*app)->onRuntimeReady();
  auto sent = sink->named("ffmpeg:status");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload["state"], "detecting");
  EXPECT_EQ(sent[0].payload["phase"], "starting");
}

}  // namespace
}  // namespace kx
