// What goes wrong from outside: answers that cannot be read, tasks that never end, result
// addresses that fail or are web pages, uploads that stall, and reference files that are
// not files or vanish while they are sent. Each says what happened, stores nothing, and
// leaves the service ready for the next generation.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "core/sha256.h"
#include "fixture.h"
#include "services/runway/media.h"

namespace kx {
namespace {

using fakeapi::Reply;
using fakeapi::RunwayScript;
using test::RunwayFixture;

// Call this after a failed generation on the same fixture, with nothing stored yet. It puts the
// fake back to normal answers and expects exactly two files, the picture and its record, so a
// leftover of the failed run would show up as a third. Its ASSERT leaves only this helper, not the
// calling test.
void expectNextGenerationWorks(RunwayFixture& f) {
  f.runway().setScript({});
  f.runway().setUploadAnswer(200);
  auto next = f.service().GenerateImage({.promptText = "again"});
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(f.storedFiles().size(), 2u);
}

TEST(RunwayBadInput, ResultAddressesThatFailStoreNothing) {
  struct Case {
    const char* name;
    RunwayScript script;
    // Chooses the call: true runs GenerateImage, false GenerateVideo. The same fault is tried on
    // both because each has its own wording.
    bool image;
    std::string error;
  } cases[] = {
      {"video 403", {.resultStatus = 403}, false, "video download failed with status 403"},
      {"video web page", {.resultHtml = true}, false,
       "failed to download video: the address answered with a web page, not a video"},
      {"video broken off", {.resultBytes = 3 << 20, .resultCloseMidBody = true}, false, "failed to read video data: "},
      {"image 404", {.resultStatus = 404}, true, "image download failed with status 404"},
      {"image web page", {.resultHtml = true}, true,
       "failed to download image: the address answered with a web page, not an image"},
      {"image broken off", {.resultBytes = 3 << 20, .resultCloseMidBody = true}, true, "failed to read image data: "},
  };
  for (const auto& c : cases) {
    // Names the case in failures reported from inside the helper too.
    SCOPED_TRACE(c.name);
    RunwayFixture f;
    f.runway().setScript(c.script);
    auto path = c.image ? f.service().GenerateImage({.promptText = "p"}) : f.service().GenerateVideo({.promptText = "p"});
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().message.starts_with(c.error)) << path.error().message;
    EXPECT_TRUE(f.storedFiles().empty());
    expectNextGenerationWorks(f);
  }
}

TEST(RunwayBadInput, ATaskThatNeverFinishesEndsAtTheDeadline) {
  for (bool image : {false, true}) {
    // With the fixture's poll tick of 10 ms, 300 ms leaves room for about thirty polls. The test
    // asks for only five, so a slow machine still passes.
    RunwayFixture f({.generationDeadline = std::chrono::milliseconds(300)});
    f.runway().setScript({.neverFinishes = true});
    auto path = image ? f.service().GenerateImage({.promptText = "p"}) : f.service().GenerateVideo({.promptText = "p"});
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message,
              image ? "image generation cancelled or timed out" : "video generation cancelled or timed out");
    EXPECT_GE(f.fake().requests("task").size(), 5u);
    EXPECT_TRUE(f.fake().requests("cancel").empty());  // a deadline is not a cancel
    // The follow-up runs under the same 300 ms, so the deadline has to be counted afresh for each
    // generation.
    expectNextGenerationWorks(f);
  }
}

TEST(RunwayBadInput, APollAnswerThatCannotBeReadIsRetried) {
  RunwayFixture f;
  // Five useless answers come first: a web page, a numeric status, no status at all, broken JSON
  // and an unknown status word. The fake's own running and finished answers follow, which makes
  // the seven polls expected below.
  f.fake().script("task", {Reply{.body = "<html>"}, Reply::json({{"status", 3}}), Reply::json({{"output", "x"}}),
                           Reply{.body = std::string(100, '{')}, Reply::json({{"status", "WEIRD"}})});
  auto path = f.service().GenerateVideo({.promptText = "p"});
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_EQ(f.fake().requests("task").size(), 7u);
}

TEST(RunwayBadInput, AStalledUploadEndsWithAClearMessage) {
  RunwayFixture f({.uploadStall = std::chrono::seconds(1)});
  f.runway().setUploadAnswer(200, true);
  // A video of exactly this size is already uploaded rather than sent inline, so the stall is
  // reached with the smallest file this test needs.
  std::string video = f.writeInput("clip.mp4", std::string(runway::kVideoInlineLimit, 's'));
  auto started = std::chrono::steady_clock::now();
  auto path = f.service().GenerateVideoRefinement({.videoPath = video, .promptText = "p"});
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message, "failed to prepare video: upload failed: stalled: nothing moved for 1s");
  // Well below the fixture's default stall limit of 30 seconds, so a service that ignored the
  // option would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(f.fake().requests("video_to_video").empty());
  expectNextGenerationWorks(f);
}

// The links and the pipe have names ending in .png, so the refusal has to come from what the path
// leads to and not from its extension.
TEST(RunwayBadInput, AReferenceThatIsNoFileIsRefused) {
  RunwayFixture f;
  std::string folder = f.dir().folder("a-folder");
  std::string dangling = f.dir().str("dangling.png");
  ASSERT_EQ(::symlink(f.dir().str("gone.png").c_str(), dangling.c_str()), 0);
  std::string toFolder = f.dir().str("to-folder.png");
  ASSERT_EQ(::symlink(folder.c_str(), toFolder.c_str()), 0);
  std::string fifo = f.dir().str("pipe.png");
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here. A
  // plain open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string real = f.writeInput("real.png", "png-bytes");
  std::string toReal = f.dir().str("link.png");
  ASSERT_EQ(::symlink(real.c_str(), toReal.c_str()), 0);
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {folder, "failed to prepare reference image: failed to read image: read " + folder + ": is a directory"},
      {toFolder, "failed to prepare reference image: failed to read image: read " + toFolder + ": is a directory"},
      {dangling, "failed to prepare reference image: "},
      {fifo, "failed to prepare reference image: failed to read image: read " + fifo + ": not a regular file"},
  };
  for (const auto& c : cases) {
    auto path = f.service().GenerateImage({.promptText = "p", .referenceImagePath = c.path});
    ASSERT_FALSE(path) << c.path;
    EXPECT_TRUE(path.error().message.starts_with(c.error)) << path.error().message;
    EXPECT_TRUE(f.fake().requests("text_to_image").empty());
  }
  // A link to a real picture is the picture.
  auto linked = f.service().GenerateImage({.promptText = "p", .referenceImagePath = toReal});
  ASSERT_TRUE(linked) << linked.error().message;
  // The link is followed: the bytes sent are those of real.png.
  EXPECT_EQ(f.submitted("text_to_image")["referenceImages"][0]["uri"], "data:image/png;base64," + base64Encode("png-bytes"));
}

TEST(RunwayBadInput, AFileCutShortWhileItIsUploadedFailsTheUpload) {
  RunwayFixture f;
  // The upload address holds the transfer back while the file is cut to nothing.
  f.runway().setUploadAnswer(200, false, std::chrono::milliseconds(500));
  // 48 MiB is 50331648 bytes, far more than socket buffers usually hold, so much of the file is
  // still unread when it is cut.
  const size_t size = size_t{48} << 20;
  std::string video = f.writeInput("clip.mp4", std::string(size, 'c'));
  // Waits until the fake has logged the upload request, so the file is already being sent when it
  // shrinks. The thread borrows the fixture and the path and must be joined before they go.
  std::thread cut([&] {
    while (f.fake().requests("upload").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(::truncate(video.c_str(), 0), 0);
  });
  auto path = f.service().GenerateVideoRefinement({.videoPath = video, .promptText = "p"});
  // Join before the first ASSERT: a failing one returns from the test, and destroying a thread
  // that is still joinable ends the whole process.
  cut.join();
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().message.starts_with("failed to prepare video: upload failed: the file ended after "))
      << path.error().message;
  // How many bytes got through depends on timing, so the start and the end of the message are
  // checked separately and the count between them is left open.
  EXPECT_TRUE(path.error().message.ends_with(" of " + std::to_string(size) + " bytes")) << path.error().message;
  EXPECT_TRUE(f.fake().requests("video_to_video").empty());
  expectNextGenerationWorks(f);
}

TEST(RunwayBadInput, ARemovedFileIsSentAsItWasOpened) {
  // Removing the name does not change the open file: the whole of it is sent.
  RunwayFixture f;
  f.runway().setUploadAnswer(200, false, std::chrono::milliseconds(300));
  std::string bytes(runway::kVideoInlineLimit, 'r');
  std::string video = f.writeInput("clip.mp4", bytes);
  std::thread remove([&] {
    while (f.fake().requests("upload").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // On POSIX systems unlink removes only the name; the data lives on until the last open
    // descriptor is closed.
    ASSERT_EQ(::unlink(video.c_str()), 0);
  });
  auto path = f.service().GenerateVideoRefinement({.videoPath = video, .promptText = "p"});
  remove.join();
  ASSERT_TRUE(path) << path.error().message;
  // The full content is compared, so a short or altered transfer fails as well.
  EXPECT_EQ(f.runway().uploads().at(0).bytes, bytes);
}

}  // namespace
}  // namespace kx
