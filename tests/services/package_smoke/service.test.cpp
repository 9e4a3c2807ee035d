#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "services/ffmpeg/fixture.h"
#include "services/package_smoke/service.h"
#include "support/file_io.h"

namespace kx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Notes when the service ends the run.
class RecordingControl final : public AppControl {
 public:
  void quit() override {
    std::lock_guard lock(mutex_);
    quitAt_ = Clock::now();
    cv_.notify_all();
  }
  std::optional<Clock::time_point> awaitQuit(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, limit, [&] { return quitAt_.has_value(); });
    return quitAt_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<Clock::time_point> quitAt_;
};

// ffmpeg on the fixture's PATH only, detection done: the quickest way to a finished test
// (it fails before encoding).
struct SmokeFixture {
  test::FFmpegFixture f;
  std::shared_ptr<FFmpegService> ffmpeg;
  std::shared_ptr<RecordingControl> control = std::make_shared<RecordingControl>();

  SmokeFixture() {
    fs::create_symlink("/usr/bin/ffmpeg", f.path + "/ffmpeg");
    fs::create_symlink("/usr/bin/ffprobe", f.path + "/ffprobe");
    ffmpeg = f.make();
    EXPECT_TRUE(ffmpeg->startup());
    // Detection's tasks send events through the fixture, so they must end before it does.
    f.awaitDetection(*ffmpeg);
  }
  PackageSmokeService service(std::string marker) {
    return PackageSmokeService(ffmpeg, PackageSmokeSettings{.marker = std::move(marker), .programPath = f.app + "/kadrilux"},
                               control);
  }
};

TEST(PackageSmokeService, WithoutAMarkerReadyDoesNothingAndTheAppKeepsRunning) {
  SmokeFixture s;
  auto service = s.service("");
  EXPECT_FALSE(service.Enabled());
  EXPECT_TRUE(service.Ready());
  EXPECT_FALSE(s.control->awaitQuit(400ms));
}

TEST(PackageSmokeService, ReadyWritesTheMarkerReturnsTheErrorAndEndsTheRunAMomentLater) {
  SmokeFixture s;
  std::string marker = s.f.root.str("marker.json");
  { std::ofstream(marker) << "an older, longer marker that must not show through\n"; }
  auto service = s.service(marker);
  EXPECT_TRUE(service.Enabled());

  auto result = service.Ready();
  auto returnedAt = Clock::now();
  ASSERT_FALSE(result);
  std::string expected = "ffmpeg resolved to " + s.f.path + "/ffmpeg, which is outside the package";
  EXPECT_EQ(result.error().message, expected);

  auto written = Json::parse(test::readAll(marker));
  EXPECT_EQ(written["ok"], false);
  EXPECT_EQ(written["error"], expected);
  EXPECT_EQ(written["ffmpeg_is_packaged"], false);
  EXPECT_FALSE(written.contains("encoded_bytes"));
  struct stat st {};
  ASSERT_EQ(::stat(marker.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  auto quitAt = s.control->awaitQuit(5s);
  ASSERT_TRUE(quitAt) << "the run was not ended";
  // The delay starts just before Ready returns.
  EXPECT_GE(*quitAt - returnedAt, 240ms);
}

TEST(PackageSmokeService, AMarkerThatCannotBeWrittenIsLoggedAndChangesNothingElse) {
  SmokeFixture s;
  std::string marker = s.f.root.str("missing-folder/marker.json");
  auto service = s.service(marker);
  test::CapturedStderr log;
  auto result = service.Ready();
  std::string logged = log.finish();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("ffmpeg resolved to ")) << result.error().message;
  EXPECT_NE(logged.find("[smoke] could not write marker " + marker + ": "), std::string::npos) << logged;
  EXPECT_TRUE(s.control->awaitQuit(5s));
}

TEST(PackageSmokeService, ShutdownEndsATestStillWaitingForDetection) {
  test::FFmpegFixture f;
  auto ffmpeg = f.make();  // never started: detection never ends
  std::string marker = f.root.str("marker.json");
  PackageSmokeService service(ffmpeg, PackageSmokeSettings{.marker = marker}, std::make_shared<RecordingControl>());
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    service.shutdown();
  });
  auto result = service.Ready();
  stopper.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "ffmpeg detection did not finish: cancelled");
  EXPECT_EQ(Json::parse(test::readAll(marker))["error"], "ffmpeg detection did not finish: cancelled");
}

// Without a host to end the run, the process itself ends, with status 0.
TEST(PackageSmokeServiceDeathTest, WithoutAControlTheProcessExitsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SmokeFixture s;
        PackageSmokeService service(s.ffmpeg, PackageSmokeSettings{.marker = s.f.root.str("m.json")}, nullptr);
        (void)service.Ready();
        std::this_thread::sleep_for(10s);
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kx
