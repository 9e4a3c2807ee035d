#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "services/ffmpeg/encoder.h"
#include "services/ffmpeg/fixture.h"
#include "services/ffmpeg/locate.h"

namespace kx {
namespace {

using namespace std::chrono_literals;
using ffmpeg::VideoEncoder;
using test::FFmpegFixture;

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

TEST(FFmpegDetection, FindsDebiansFFmpegOnThePath) {
  FFmpegFixture f;
  f.settings.programPath.reset();  // this test binary's own folder
  f.settings.pathValue.reset();     // the real PATH
  ffmpeg::setCurrentEncoder(VideoEncoder::Libopenh264);
  test::CapturedStderr log;
  auto service = f.make();
  ASSERT_TRUE(service->startup());
  f.awaitDetection(*service);
  std::string logged = log.finish();

  auto status = service->status();
  EXPECT_EQ(status.state, "ready");
  EXPECT_TRUE(status.available);
  EXPECT_EQ(status.ffmpegPath, "/usr/bin/ffmpeg");
  EXPECT_EQ(status.ffprobePath, "/usr/bin/ffprobe");
  // Every folder looked in, the PATH's among them, is what a user is shown when none has it.
  std::vector<std::string> searched{folderOf(ffmpeg::runningProgramPath())};
  for (const auto& folder : ffmpeg::pathFolders(std::getenv("PATH"))) searched.push_back(folder);
  searched.push_back(f.downloads);
  EXPECT_EQ(status.searched, searched);
  EXPECT_NE(std::find(searched.begin(), searched.end(), "/usr/bin"), searched.end());
  EXPECT_EQ(f.statusPercents(), (std::vector<int>{10, 30, 55, 100}));
  EXPECT_EQ(ffmpeg::currentEncoder(), VideoEncoder::Libx264);
  EXPECT_NE(logged.find("[FFmpeg] Using video encoder: libx264\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("[FFmpeg] Found ffmpeg: /usr/bin/ffmpeg\n"), std::string::npos) << logged;
  // Every key, in order; empty lists travel as null.
  EXPECT_EQ(dumpJson(f.sink->named("ffmpeg:status").back().payload),
            R"({"available":true,"ffmpegPath":"/usr/bin/ffmpeg","ffprobePath":"/usr/bin/ffprobe",)"
            R"("state":"ready","phase":"done","message":"FFmpeg ready.","percent":100,"error":"",)"
            R"("searched":)" + Json(searched).dump() + R"(,"warnings":null})");
}

// A packaged build carries its own ffmpeg beside the program; it wins over the PATH.
TEST(FFmpegDetection, PackagedCopyOfTheRealFFmpegComesFirst) {
  FFmpegFixture f;
  f.settings.pathValue.reset();
  std::filesystem::copy_file("/usr/bin/ffmpeg", f.app + "/ffmpeg");
  auto service = f.make();
  ASSERT_TRUE(service->startup());
  f.awaitDetection(*service);
  EXPECT_EQ(service->FFmpegPath(), f.app + "/ffmpeg");
  EXPECT_EQ(service->FFprobePath(), "/usr/bin/ffprobe");
  EXPECT_EQ(service->status().state, "ready");
}

TEST(FFmpegDetection, SearchOrderAndAcceptability) {
  enum Where { App, Path, Downloads };
  struct Case {
    const char* name;
    std::function<void(FFmpegFixture&)> arrange;
    std::string state;
    std::optional<Where> ffmpegIn, ffprobeIn;
    std::vector<int> percents;
  };
  auto in = [](FFmpegFixture& f, Where w) { return w == App ? f.app : w == Path ? f.path : f.downloads; };
  const Case cases[] = {
      {"ffmpeg without ffprobe",
       [](FFmpegFixture& f) { f.writeListingProgram(f.app + "/ffmpeg"); },
       "ready", App, std::nullopt, {10, 30, 55, 100}},
      // No encoder listing: there is no 55 step.
      {"ffprobe without ffmpeg",
       [](FFmpegFixture& f) { f.writeProgram(f.path + "/ffprobe", "exit 0"); },
       "missing", std::nullopt, Path, {10, 30, 100}},
      {"non-executable packaged file is skipped",
       [](FFmpegFixture& f) {
         f.writeFile(f.app + "/ffmpeg", "not a program", 0644);
         f.writeListingProgram(f.path + "/ffmpeg");
       },
       "ready", Path, std::nullopt, {10, 30, 55, 100}},
      {"directory named ffmpeg is skipped",
       [](FFmpegFixture& f) {
         std::filesystem::create_directories(f.app + "/ffmpeg");
         f.writeListingProgram(f.path + "/ffmpeg");
       },
       "ready", Path, std::nullopt, {10, 30, 55, 100}},
      {"packaged before PATH before downloads",
       [](FFmpegFixture& f) {
         f.writeListingProgram(f.app + "/ffmpeg");
         f.writeListingProgram(f.path + "/ffmpeg");
         f.writeListingProgram(f.downloads + "/ffmpeg");
         f.writeProgram(f.path + "/ffprobe", "exit 0");
         f.writeProgram(f.downloads + "/ffprobe", "exit 0");
       },
       "ready", App, Path, {10, 30, 55, 100}},
      {"download folder last",
       [](FFmpegFixture& f) {
         f.writeListingProgram(f.downloads + "/ffmpeg");
         f.writeProgram(f.downloads + "/ffprobe", "exit 0");
       },
       "ready", Downloads, Downloads, {10, 30, 55, 100}},
      {"nothing anywhere", [](FFmpegFixture&) {}, "missing", std::nullopt, std::nullopt, {10, 30, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FFmpegFixture f;
    c.arrange(f);
    auto service = f.make();
    ASSERT_TRUE(service->startup());
    f.awaitDetection(*service);
    auto status = service->status();
    EXPECT_EQ(status.state, c.state);
    EXPECT_EQ(status.available, c.ffmpegIn.has_value());
    EXPECT_EQ(status.ffmpegPath, c.ffmpegIn ? in(f, *c.ffmpegIn) + "/ffmpeg" : "");
    EXPECT_EQ(status.ffprobePath, c.ffprobeIn ? in(f, *c.ffprobeIn) + "/ffprobe" : "");
    EXPECT_EQ(status.searched, (std::vector<std::string>{f.app, f.path, f.downloads}));
    EXPECT_EQ(f.statusPercents(), c.percents);
    EXPECT_TRUE(status.warnings.empty());
  }
}

TEST(FFmpegDetection, FailedListingKeepsTheEarlierEncoderWithOneWarning) {
  struct Case {
    const char* program;
    std::string warning;
    // Short only where the limit is what fails: on a loaded machine the failing script at
    // nice 10 can take longer than 200 ms to start and end.
    std::chrono::milliseconds limit;
  };
  const Case cases[] = {
      {"sleep 30", "could not list encoders (deadline exceeded); using mpeg4", 200ms},
      {"echo ' V..... libx264 x'; exit 1", "could not list encoders (exit status 1); using mpeg4", 10s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    FFmpegFixture f;
    f.settings.encoderListingLimit = c.limit;
    f.writeProgram(f.app + "/ffmpeg", c.program);
    ffmpeg::setCurrentEncoder(VideoEncoder::Mpeg4);
    auto service = f.make();
    ASSERT_TRUE(service->startup());
    f.awaitDetection(*service);
    auto status = service->status();
    EXPECT_EQ(status.state, "ready");
    EXPECT_EQ(status.warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(ffmpeg::currentEncoder(), VideoEncoder::Mpeg4);
  }
}

// A listing that missed its limit (a busy machine) is tried again by the first export,
// which then encodes with what this ffmpeg has rather than with the guess.
TEST(FFmpegDetection, AnExportAfterAFailedListingListsTheEncodersAgain) {
  FFmpegFixture f;
  f.settings.encoderListingLimit = 200ms;
  const std::string marker = f.app + "/listed-once";
  f.writeProgram(f.app + "/ffmpeg", "if [ -e '" + marker + "' ]; then echo ' V..... libx264 H.264'; else touch '" +
                                        marker + "'; sleep 30; fi");
  ffmpeg::setCurrentEncoder(VideoEncoder::Mpeg4);
  auto service = f.make();
  ASSERT_TRUE(service->startup());
  f.awaitDetection(*service);
  ASSERT_EQ(service->status().warnings.size(), 1u);
  ASSERT_EQ(ffmpeg::currentEncoder(), VideoEncoder::Mpeg4);

  EXPECT_EQ(service->EncoderArgs("fast", false)[1], "libx264");
  EXPECT_EQ(ffmpeg::currentEncoder(), VideoEncoder::Libx264);
  // Listed now: the next export does not start the program again.
  f.writeProgram(f.app + "/ffmpeg", "echo ' V..... mpeg4 MPEG-4'");
  EXPECT_EQ(service->EncoderArgs("fast", false)[1], "libx264");
}

// Located first, listed a moment later: a caller can read and probe while the encoders are
// listed, and an export that asks meanwhile takes that listing's answer rather than starting
// the program a second time beside it.
TEST(FFmpegDetection, AnExportDuringTheListingWaitsForItsAnswer) {
  FFmpegFixture f;
  const std::string runs = f.app + "/runs", release = f.app + "/release";
  f.writeProgram(f.app + "/ffmpeg", "echo run >> '" + runs + "'; while [ ! -e '" + release +
                                        "' ]; do sleep 0.05; done; echo ' V..... libx264 H.264'");
  ffmpeg::setCurrentEncoder(VideoEncoder::Mpeg4);
  auto service = f.make();
  ASSERT_TRUE(service->startup());
  ASSERT_TRUE(service->WaitLocated(std::stop_token{}));
  EXPECT_EQ(service->FFmpegPath(), f.app + "/ffmpeg");
  EXPECT_EQ(service->status().state, "detecting");

  auto args = std::async(std::launch::async, [&] { return service->EncoderArgs("fast", false); });
  EXPECT_EQ(args.wait_for(300ms), std::future_status::timeout) << "answered before the listing did";
  std::ofstream(release).put('\n');
  EXPECT_EQ(args.get()[1], "libx264");
  f.awaitDetection(*service);
  std::ifstream ran(runs);
  std::string line;
  int count = 0;
  while (std::getline(ran, line)) ++count;
  EXPECT_EQ(count, 1);
}

// The listing is killed at the deadline, but a helper it started holds its output for
// the 2 s grace, so the search ends well after the timeout was published.
TEST(FFmpegDetection, TimeoutIsPublishedThenReplacedByTheLateResult) {
  FFmpegFixture f;
  f.settings.detectionLimit = 300ms;
  f.writeProgram(f.app + "/ffmpeg", "setsid sleep 3 & sleep 30");
  auto service = f.make();
  ASSERT_TRUE(service->startup());
  f.awaitDetection(*service);  // released by the deadline, not by the search

  auto atDeadline = service->status();
  EXPECT_EQ(atDeadline.state, "error");
  EXPECT_EQ(atDeadline.phase, "timed-out");
  EXPECT_EQ(atDeadline.message, "FFmpeg detection timed out after 300ms while listing FFmpeg encoders");
  EXPECT_EQ(atDeadline.error, R"(timed out after 300ms during "probing-encoders")");
  EXPECT_EQ(atDeadline.percent, 100);

  f.awaitSentState("ready");
  auto late = service->status();
  EXPECT_EQ(late.state, "ready");
  EXPECT_EQ(late.error, atDeadline.error);  // kept until the next Redetect
  EXPECT_EQ(late.warnings.size(), 1u);
  std::vector<std::string> states;
  for (const auto& e : f.sink->named("ffmpeg:status")) states.push_back(e.payload["state"]);
  EXPECT_EQ(states, (std::vector<std::string>{"detecting", "detecting", "detecting", "error", "ready"}));
}

// With the deadline already gone, every later "detecting" step of the search is dropped
// and only its final result gets through.
TEST(FFmpegDetection, NoDetectingStatusAfterAFinalOne) {
  FFmpegFixture f;
  f.settings.detectionLimit = 0ms;
  f.writeListingProgram(f.app + "/ffmpeg");
  auto service = f.make();
  ASSERT_TRUE(service->startup());
  f.awaitDetection(*service);
  f.awaitSentState("ready");
  auto events = f.sink->named("ffmpeg:status");
  bool final = false;
  for (const auto& e : events) {
    if (final) {
      EXPECT_NE(e.payload["state"], "detecting") << dumpJson(e.payload);
    }
    final = final || e.payload["state"] != "detecting";
  }
  EXPECT_EQ(events.back().payload["state"], "ready");
}

TEST(FFmpegDetection, RedetectWhileDetectingChangesNothing) {
  FFmpegFixture f;
  f.writeProgram(f.app + "/ffmpeg", "sleep 0.5; cat <<'EOF'\n" + std::string(test::kListing) + "EOF");
  auto service = f.make();
  ASSERT_TRUE(service->startup());
  std::this_thread::sleep_for(100ms);
  auto before = service->status();
  ASSERT_EQ(before.state, "detecting");
  ASSERT_TRUE(service->Redetect());
  EXPECT_EQ(service->status().phase, before.phase);
  f.awaitDetection(*service);
  EXPECT_EQ(f.statusPercents(), (std::vector<int>{10, 30, 55, 100}));

  // Once it has ended, a Redetect runs a whole new detection.
  ASSERT_TRUE(service->Redetect());
  EXPECT_EQ(service->status().state, "detecting");
  f.awaitDetection(*service);
  EXPECT_EQ(f.statusPercents(), (std::vector<int>{10, 30, 55, 100, 10, 30, 55, 100}));
}

TEST(FFmpegDetection, WaitReadyReturnsAtOnceAfterwardsAndFailsWhenCancelled) {
  FFmpegFixture f;
  f.writeProgram(f.app + "/ffmpeg", "sleep 30");
  auto service = f.make();
  ASSERT_TRUE(service->startup());
  std::stop_source cancel;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(100ms);
    cancel.request_stop();
  });
  auto waited = service->WaitReady(cancel.get_token());
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message, "cancelled");
  service->shutdown();  // kills the listing, so detection ends now
  f.awaitDetection(*service);
  EXPECT_TRUE(service->WaitReady(std::stop_token{}));
}

TEST(FFmpegDetection, EmitStatusResendsTheCurrentSnapshot) {
  FFmpegFixture f;
  auto service = f.make();
  service->EmitStatus();
  auto sent = f.sink->named("ffmpeg:status");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(dumpJson(sent[0].payload),
            R"({"available":false,"ffmpegPath":"","ffprobePath":"","state":"detecting","phase":"starting",)"
            R"("message":"","percent":0,"error":"","searched":null,"warnings":null})");
}

}  // namespace
}  // namespace kx
