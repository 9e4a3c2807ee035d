// GenerateVideo and GenerateVideoRefinement against the fake Runway API: normalisation,
// the endpoint, the bodies, uploads of videos, the stored clip and the cancel.

#include <gtest/gtest.h>

#include <thread>

#include "core/sha256.h"
#include "fixture.h"
#include "services/provenance/receipt.h"
#include "services/runway/media.h"

namespace kx {
namespace {

using fakeapi::Reply;
using fakeapi::RunwayScript;
using test::RunwayFixture;

// Call it straight after a generation: it compares the file with the last result the fake served
// and looks at the last progress event. ASSERT in a helper returns from the helper alone, so a
// calling test goes on to its next check after a failure here.
void expectStoredClip(RunwayFixture& f, const Result<std::string>& path) {
  ASSERT_TRUE(path) << path.error().message;
  std::string name = std::filesystem::path(*path).filename().string();
  EXPECT_TRUE(name.starts_with("runway_")) << name;
  EXPECT_TRUE(name.ends_with(".mp4")) << name;
  EXPECT_TRUE(std::filesystem::path(*path).parent_path().filename().string().starts_with("kadrilux-runway-"));
  EXPECT_EQ(test::readAll(*path), f.lastResultBytes());
  // The record is parsed back from disk and its hash compared with the served bytes, so a clip
  // altered on its way to the file fails even if clip and record agree.
  auto record = provenance::parseReceipt(test::readAll(provenance::recordFileOf(*path)), *path);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->ai_origin, "kadrilux-runway");
  EXPECT_EQ(record->operation, "provider response saved byte-for-byte");
  EXPECT_EQ(record->output_sha256, sha256Hex(f.lastResultBytes()));
  EXPECT_EQ(f.storedFiles().size(), 2u);  // the clip and its record, no part file
  EXPECT_EQ(f.progress().back(), test::progressEvent("Done", 100, true));
}

// Unfit options are replaced, not refused. veo3 turns ratio 1104:832 into 1280:720 and duration 15
// into 10, while gen4_turbo keeps 1104:832 and 7. Durations of 0 and -2 both become 5. A seed of 0
// is left out of the body, whereas 9 is sent.
TEST(RunwayVideo, RequestsAreNormalisedAndSentToTheirEndpoint) {
  struct Case {
    RunwayGenerateOpts opts;
    bool image;
    std::string route;
    Json body;  // without "promptImage"
  } cases[] = {
      {{.promptText = "waves"}, false, "text_to_video",
       {{"model", "gen4.5"}, {"promptText", "waves"}, {"ratio", "1280:720"}, {"duration", 5}}},
      {{.model = "veo3", .promptText = "w", .ratio = "1104:832", .duration = 15}, false, "text_to_video",
       {{"model", "veo3"}, {"promptText", "w"}, {"ratio", "1280:720"}, {"duration", 10}}},
      {{.model = "veo3.1_fast", .promptText = "w", .ratio = "720:1280", .duration = 0, .seed = 0}, false,
       "text_to_video", {{"model", "veo3.1_fast"}, {"promptText", "w"}, {"ratio", "720:1280"}, {"duration", 5}}},
      {{.model = "gen4_turbo", .promptText = "w", .ratio = "1104:832", .duration = 7, .seed = 9}, true,
       "image_to_video",
       {{"model", "gen4_turbo"}, {"promptText", "w"}, {"ratio", "1104:832"}, {"duration", 7}, {"seed", 9}}},
      {{.model = "gen3a_turbo", .promptText = "w", .duration = -2}, true, "image_to_video",
       {{"model", "gen3a_turbo"}, {"promptText", "w"}, {"ratio", "1280:720"}, {"duration", 5}}},
  };
  // Taken by copy, because the image path is known once the fixture has written the file and is
  // then put into the options.
  for (auto c : cases) {
    RunwayFixture f;
    if (c.image) c.opts.imagePath = f.writeInput("still.jpg", "jpeg-bytes");
    auto path = f.service().GenerateVideo(c.opts);
    SCOPED_TRACE(c.body.dump());
    expectStoredClip(f, path);
    Json body = f.submitted(c.route);
    if (c.image) {
      EXPECT_EQ(body["promptImage"], "data:image/jpeg;base64," + base64Encode("jpeg-bytes"));
      // Removed once checked, so that the comparison below can demand the whole body and catch a
      // member that should not be there.
      body.erase("promptImage");
    }
    EXPECT_EQ(body, c.body);
  }
}

// The refusal comes before the first progress event as well as before the first request, so a
// caller sees the error and no half-started progress.
TEST(RunwayVideo, AModelThatNeedsAnImageIsRefusedBeforeAnyRequest) {
  for (const char* model : {"gen4_turbo", "gen3a_turbo"}) {
    RunwayFixture f;
    auto path = f.service().GenerateVideo({.model = model, .promptText = "waves"});
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, std::string("model ") + model +
                                        " requires a source image — switch to image-to-video mode or pick a "
                                        "different model");
    EXPECT_TRUE(f.fake().requests().empty());
    EXPECT_TRUE(f.progress().empty());
  }
  // The default model gen4.5 works from text alone, so with no image given the empty prompt is
  // what gets refused.
  RunwayFixture f;
  auto missing = f.service().GenerateVideo({.promptText = ""});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "prompt is required");
}

TEST(RunwayVideo, ProgressFollowsTheTable) {
  RunwayFixture f;
  // Comparing the whole list fixes the count and the order too. With one pending poll the queue
  // event appears twice, and the two running polls give 32 and then 33, so the bar moves while the
  // task runs.
  f.runway().setScript({.pendingPolls = 1, .runningPolls = 2});
  expectStoredClip(f, f.service().GenerateVideo({.promptText = "waves"}));
  using test::progressEvent;
  EXPECT_EQ(f.progress(), (std::vector<OrderedJson>{progressEvent("Preparing request...", 5),
                                                     progressEvent("Submitting generation task...", 8),
                                                     progressEvent("Waiting in queue...", 10),
                                                     progressEvent("Waiting in queue...", 10),
                                                     progressEvent("Generating video...", 32),
                                                     progressEvent("Generating video...", 33),
                                                     progressEvent("Downloading video...", 95),
                                                     progressEvent("Done", 100, true)}));
}

TEST(RunwayVideo, AFailedTaskEndsTheCallWithItsReason) {
  RunwayFixture f;
  f.runway().setScript({.failure = "Out of credits"});
  auto path = f.service().GenerateVideo({.promptText = "waves"});
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message, "video generation failed: Out of credits");
  // A failure ends with the same final true as Done but with progress at 0, so a listener learns
  // that the task is over either way.
  EXPECT_EQ(f.progress().back(), test::progressEvent("Failed", 0, true));
  EXPECT_TRUE(f.storedFiles().empty());
}

// Optional members are left out, not sent as null or zero: the first body has neither seed nor
// references, the second has both. The upper-case .MOV also shows that the extension's case does
// not matter.
TEST(RunwayRefine, ARefinementSendsTheVideoAndOnlyTheMembersItHas) {
  {
    RunwayFixture f;
    std::string video = f.writeInput("clip.MOV", "mov-bytes");
    expectStoredClip(f, f.service().GenerateVideoRefinement({.videoPath = video, .promptText = "make it snow"}));
    EXPECT_EQ(f.submitted("video_to_video"), Json({{"model", "gen4_aleph"},
                                                   {"videoUri", "data:video/quicktime;base64," + base64Encode("mov-bytes")},
                                                   {"promptText", "make it snow"}}));
    using test::progressEvent;
    auto progress = f.progress();
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[0], progressEvent("Preparing video...", 3));
    EXPECT_EQ(progress[1], progressEvent("Submitting refinement task...", 8));
    EXPECT_EQ(progress[2], progressEvent("Waiting in queue...", 10));
  }
  {
    RunwayFixture f;
    std::string video = f.writeInput("clip.webm", "webm-bytes");
    std::string image = f.writeInput("look.webp", "webp-bytes");
    expectStoredClip(f, f.service().GenerateVideoRefinement(
                            {.videoPath = video, .promptText = "p", .referenceImagePath = image, .seed = 3}));
    EXPECT_EQ(f.submitted("video_to_video"),
              Json({{"model", "gen4_aleph"},
                    {"videoUri", "data:video/webm;base64," + base64Encode("webm-bytes")},
                    {"promptText", "p"},
                    {"seed", 3},
                    {"references", {{{"type", "image"}, {"uri", "data:image/webp;base64," + base64Encode("webp-bytes")}}}}}));
  }
  RunwayFixture f;
  auto noVideo = f.service().GenerateVideoRefinement({.promptText = "p"});
  ASSERT_FALSE(noVideo);
  EXPECT_EQ(noVideo.error().message, "video path is required");
  // The test makes no file for this path, and the prompt is still what is complained of: the
  // options are checked before the video is read.
  auto noPrompt = f.service().GenerateVideoRefinement({.videoPath = "/x.mp4"});
  ASSERT_FALSE(noPrompt);
  EXPECT_EQ(noPrompt.error().message, "prompt is required");
}

// A name without an extension falls back to video/mp4, and a.MKV is matched regardless of case.
TEST(RunwayRefine, VideoMediaTypesFollowTheExtension) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {{"a.avi", "video/x-msvideo"}, {"a.MKV", "video/x-matroska"}, {"a.mov", "video/quicktime"},
               {"a.webm", "video/webm"},     {"a.mp4", "video/mp4"},        {"a", "video/mp4"}};
  for (const auto& c : cases) EXPECT_EQ(runway::videoMimeType(c.name), c.type) << c.name;
}

TEST(RunwayUpload, AVideoIsInlineUpToTheLimitAndUploadedPastIt) {
  // The limit applies to the encoded text. Base64 makes 4 characters of every 3 bytes, so
  // 12,582,912 characters hold 9,437,184 bytes, and one byte more opens a new group and gives
  // 12,582,916. Dividing first keeps to whole groups.
  const size_t largestInline = runway::kVideoInlineLimit / 4 * 3;
  ASSERT_EQ(runway::base64Length(largestInline), 12'582'912u);
  ASSERT_EQ(runway::base64Length(largestInline + 1), 12'582'916u);
  for (size_t size : {largestInline, largestInline + 1}) {
    RunwayFixture f;
    std::string bytes(size, 'v');
    std::string video = f.writeInput("holiday clip.mkv", bytes);
    auto path = f.service().GenerateVideoRefinement({.videoPath = video, .promptText = "p"});
    ASSERT_TRUE(path) << path.error().message;
    std::string uri = f.submitted("video_to_video")["videoUri"];
    auto uploads = f.runway().uploads();
    if (size == largestInline) {
      // The limit does not count the prefix: its 29 characters bring the address to 12,582,941,
      // and it still goes inline.
      EXPECT_EQ(uri.size(), std::string("data:video/x-matroska;base64,").size() + 12'582'912u);
      EXPECT_TRUE(uploads.empty());
    } else {
      ASSERT_EQ(uploads.size(), 1u);
      EXPECT_EQ(uri, "runway://" + uploads[0].id);
      EXPECT_EQ(f.fake().requests("uploads")[0].json(), Json({{"type", "ephemeral"}, {"filename", "holiday clip.mkv"}}));
      EXPECT_EQ(uploads[0].contentType, "video/x-matroska");
      EXPECT_EQ(uploads[0].bytes, bytes);
      // The upload address never gets the API's headers.
      auto transfer = f.fake().requests("upload").at(0);
      EXPECT_FALSE(transfer.has("Authorization"));
      EXPECT_FALSE(transfer.has("X-Runway-Version"));
    }
  }
}

// 200 and 204 are accepted here; 201 is refused although HTTP counts it as a success. The third
// case leaves the runway address out of the creation reply, and the one sent with the task is then
// built from the upload's id.
TEST(RunwayUpload, TheTransferAnswerDecidesAndTheAddressFallsBackToTheId) {
  struct Case {
    int status;
    bool withoutRunwayUri;
    std::string error;  // empty: success
  } cases[] = {
      {200, false, ""},
      {204, false, ""},
      {204, true, ""},
      {201, false, "failed to prepare video: upload failed with status 201"},
      {500, false, "failed to prepare video: upload failed with status 500"},
  };
  for (const auto& c : cases) {
    RunwayFixture f;
    f.runway().setUploadAnswer(c.status);
    f.runway().setUploadWithoutRunwayUri(c.withoutRunwayUri);
    std::string video = f.writeInput("clip.mp4", std::string(runway::kVideoInlineLimit / 4 * 3 + 1, 'u'));
    auto path = f.service().GenerateVideoRefinement({.videoPath = video, .promptText = "p"});
    SCOPED_TRACE(c.status);
    if (c.error.empty()) {
      ASSERT_TRUE(path) << path.error().message;
      EXPECT_EQ(f.submitted("video_to_video")["videoUri"], "runway://" + f.runway().uploads().at(0).id);
    } else {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error().message, c.error);
      EXPECT_TRUE(f.fake().requests("video_to_video").empty());
    }
  }
}

// The steps fail in turn: creation refused, reply not JSON, a member missing, an address whose
// scheme is not http.
TEST(RunwayUpload, AFailedCreationSaysWhy) {
  struct Case {
    Reply reply;
    std::string error;
  } cases[] = {
      {Reply::json({{"error", "quota"}}, 400), R"(failed to prepare video: upload creation failed (400): {"error":"quota"})"},
      {Reply{.body = "nope"}, "failed to prepare video: failed to parse upload response: "},
      {Reply::json({{"id", "u1"}}), "failed to prepare video: failed to parse upload response: member \"uploadUrl\" is missing"},
      {Reply::json({{"id", "u1"}, {"uploadUrl", "ftp://x/y"}}), "failed to prepare video: upload failed: not an http address: ftp://x/y"},
  };
  for (const auto& c : cases) {
    RunwayFixture f;
    f.fake().script("uploads", {c.reply});
    std::string video = f.writeInput("clip.mp4", std::string(runway::kVideoInlineLimit / 4 * 3 + 1, 'u'));
    auto path = f.service().GenerateVideoRefinement({.videoPath = video, .promptText = "p"});
    ASSERT_FALSE(path);
    // Compared by its beginning, because the JSON parser's own words follow in the second case.
    EXPECT_TRUE(path.error().message.starts_with(c.error)) << path.error().message;
  }
}

TEST(RunwayCancel, ACancelMidTaskSendsTheRemoteCancelOnceAndLeavesNoFile) {
  RunwayFixture f;
  f.runway().setScript({.neverFinishes = true});
  // GenerateVideo blocks its caller, so the cancel needs a second thread. Two polls seen mean the
  // task exists and the job is running, so the cancel has something to stop.
  std::thread cancel([&] {
    while (f.fake().requests("task").size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(f.service().CancelGeneration("studio"));
  });
  auto path = f.service().GenerateVideo({.promptText = "waves", .job = "studio"});
  // Joined before the first ASSERT: returning with the thread unjoined would end the whole
  // program, and the counts below need the cancel to be complete.
  cancel.join();
  ASSERT_FALSE(path);
  // Which text appears depends on the moment the cancel is noticed, so both are accepted.
  EXPECT_TRUE(path.error().message == "video generation cancelled or timed out" ||
              path.error().message == "video generation cancelled")
      << path.error().message;
  auto cancels = f.fake().requests("cancel");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].path, "/v1/tasks/" + f.runway().lastTask() + "/cancel");
  EXPECT_EQ(cancels[0].header("Authorization"), "Bearer fake-runway-key");
  EXPECT_FALSE(cancels[0].has("Content-Type"));
  EXPECT_TRUE(f.storedFiles().empty());
  EXPECT_TRUE(f.service().CancelGeneration("studio"));  // idle again: nothing more is sent
  EXPECT_EQ(f.fake().requests("cancel").size(), 1u);
}

TEST(RunwayCancel, ACancelDuringTheDownloadLeavesNoPartFile) {
  RunwayFixture f;
  // The result is held back for 30 seconds, far longer than the 10 allowed below, so a cancel that
  // merely waited for the download to end would fail the test.
  f.runway().setScript({.resultBytes = 1 << 20, .resultDelay = std::chrono::seconds(30)});
  std::thread cancel([&] {
    while (f.fake().requests("result").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(f.service().CancelGeneration("studio"));
  });
  auto started = std::chrono::steady_clock::now();
  auto path = f.service().GenerateVideo({.promptText = "waves", .job = "studio"});
  cancel.join();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message, "video generation cancelled");
  EXPECT_EQ(path.error().code, ErrorCode::cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(f.storedFiles().empty());
  // The order matters: is_empty throws for a path that does not exist, and the folder may be
  // absent after a cancel.
  EXPECT_TRUE(!std::filesystem::exists(f.outputRoot()) || std::filesystem::is_empty(f.outputRoot()));
  // The remote cancel goes out even though the task has already finished and its result is being
  // fetched.
  EXPECT_EQ(f.fake().requests("cancel").size(), 1u);
}

}  // namespace
}  // namespace kx
