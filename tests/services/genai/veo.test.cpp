// Veo jobs against the fake API: the submission, the polls, the result inline or by
// address, cancellation, and what is stored.

#include <gtest/gtest.h>

#include <thread>

#include "core/sha256.h"
#include "fixture.h"
#include "services/genai/veo_requests.h"
#include "services/provenance/receipt.h"
#include "support/file_io.h"

namespace kx {
namespace {

using fakeapi::Reply;
using fakeapi::VeoScript;
using fakeapi::Videos;
using test::GenAIFixture;
using Delivery = VeoScript::Delivery;

// Reads the bytes from the fake's own store, so a stored file can be compared with what was
// served. The fake must have produced a video first.
std::string lastVideoBytes(GenAIFixture& f) { return Videos::bytes(*f.fake().videos().find(f.fake().veo().lastVideo())); }

// The full check for a successful job: file name, bytes, provenance record and closing progress
// event. A failed ASSERT in here leaves only this helper, and the calling test carries on.
void expectStoredVideo(GenAIFixture& f, const Result<std::string>& path) {
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_TRUE(std::filesystem::path(*path).filename().string().starts_with("veo_"));
  EXPECT_TRUE(path->ends_with(".mp4"));
  EXPECT_EQ(test::readAll(*path), lastVideoBytes(f));
  // The record sits in a file of its own beside the video's path, and its hash must match the
  // bytes served, not merely the bytes found on disk.
  auto record = provenance::parseReceipt(test::readAll(provenance::recordFileOf(*path)), *path);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->ai_origin, "kadrilux-genai");
  EXPECT_EQ(record->output_sha256, sha256Hex(lastVideoBytes(f)));
  auto progress = f.sink().named("genai:progress");
  ASSERT_FALSE(progress.empty());
  // Looks at the newest event only, so the helper also works after an earlier job failed in the
  // same fixture.
  EXPECT_EQ(progress.back().payload, OrderedJson({{"status", "Done"}, {"percent", 100}, {"done", true}}));
}

// Short names and older ids lead to a 3.1 model, and so does an empty id. Matching is
// case-sensitive: "veo3" is mapped, but "VEO3" goes out as it stands, like any id outside the
// table.
TEST(GenAIVeo, ModelIdsMapByExactName) {
  struct Case {
    std::string requested;
    std::string sent;
  } cases[] = {
      {"", "veo-3.1-generate-preview"},
      {"veo3", "veo-3.1-generate-preview"},
      {"veo-2", "veo-3.1-generate-preview"},
      {"veo-3.0-generate-001", "veo-3.1-generate-preview"},
      {"veo3.1_fast", "veo-3.1-fast-generate-preview"},
      {"veo-3.1-fast", "veo-3.1-fast-generate-preview"},
      {"veo-3.1-lite", "veo-3.1-lite-generate-preview"},
      {"veo-3.1-generate-preview", "veo-3.1-generate-preview"},
      {"VEO3", "VEO3"},
      {"veo-9-next", "veo-9-next"},
  };
  for (const auto& c : cases) EXPECT_EQ(genai::veoModelId(c.requested), c.sent) << c.requested;
}

TEST(GenAIVeo, TheSubmissionCarriesTheClampedDurationAndRatio) {
  // Durations are held to 4 through 8 seconds: 2 becomes 4, 12 becomes 8, and 5 and 6 pass
  // unchanged. Zero means not set, so durationSeconds is left out instead of being raised to 4. An
  // empty ratio is left out too, but `parameters` itself is sent even when it has no members.
  struct Case {
    int duration;
    std::string aspectRatio;
    Json parameters;
  } cases[] = {
      {0, "", Json::object()},
      {2, "16:9", {{"aspectRatio", "16:9"}, {"durationSeconds", 4}}},
      {6, "9:16", {{"aspectRatio", "9:16"}, {"durationSeconds", 6}}},
      {12, "", {{"durationSeconds", 8}}},
      {5, "", {{"durationSeconds", 5}}},
  };
  for (const auto& c : cases) {
    // A new fixture per case keeps at(0) pointing at this case's own submission.
    GenAIFixture f;
    auto path = f.service().GenerateVideoFromText("waves", {.aspectRatio = c.aspectRatio, .duration = c.duration,
                                                            .model = "veo3"});
    ASSERT_TRUE(path) << path.error().message;
    auto submitted = f.fake().requests("predictLongRunning").at(0);
    EXPECT_EQ(submitted.path, "/v1beta/models/veo-3.1-generate-preview:predictLongRunning");
    EXPECT_EQ(submitted.json(), Json({{"instances", {{{"prompt", "waves"}}}}, {"parameters", c.parameters}}))
        << c.duration;
  }
}

TEST(GenAIVeo, AnImageJobSendsTheImageInline) {
  GenAIFixture f;
  // The content is not real WebP, so the image/webp expected below can come only from the file
  // name.
  std::string image = f.writeInput("still.webp", "webp-bytes");
  auto path = f.service().GenerateVideoFromImage(image, "", {.model = "veo-3.1-lite"});
  expectStoredVideo(f, path);
  auto submitted = f.fake().requests("predictLongRunning").at(0);
  EXPECT_EQ(submitted.path, "/v1beta/models/veo-3.1-lite-generate-preview:predictLongRunning");
  // The empty prompt is still sent as a member, next to the image.
  EXPECT_EQ(submitted.json()["instances"][0],
            Json({{"prompt", ""}, {"image", {{"bytesBase64Encoded", base64Encode("webp-bytes")}, {"mimeType", "image/webp"}}}}));
}

TEST(GenAIVeo, TheVideoIsTakenFromWhereverTheAnswerHoldsIt) {
  // `downloads` tells whether a separate request for the video is expected, and `keySent` whether
  // that request carries the API key. An inline video needs no request, even when an address is
  // given as well. A video on another host is fetched without the key.
  struct Case {
    const char* name;
    VeoScript script;
    bool downloads;
    bool keySent;
  } cases[] = {
      {"inline", {.delivery = Delivery::Inline}, false, false},
      {"inline bytes", {.delivery = Delivery::InlineBytes}, false, false},
      {"second place", {.delivery = Delivery::Inline, .secondPlace = true}, false, false},
      {"inline preferred", {.delivery = Delivery::InlineAndAddress}, false, false},
      {"address", {.delivery = Delivery::Address, .videoBytes = 3 << 20}, true, true},
      {"address, second place", {.delivery = Delivery::Address, .secondPlace = true}, true, true},
      {"other host", {.delivery = Delivery::OtherHost}, true, false},
  };
  for (const auto& c : cases) {
    GenAIFixture f;
    f.fake().veo().setScript(c.script);
    auto path = f.service().GenerateVideoFromText("waves", {});
    SCOPED_TRACE(c.name);
    expectStoredVideo(f, path);
    auto downloads = f.fake().requests("download");
    EXPECT_EQ(downloads.size(), c.downloads ? 1u : 0u);
    if (!downloads.empty()) {
      // Checked only when there was a download, since an inline case has no request to look at.
      EXPECT_EQ(!downloads[0].headerKey.empty(), c.keySent);
    }
    EXPECT_EQ(f.storedFiles().size(), 2u);  // the video and its record, no part file
  }
}

TEST(GenAIVeo, ARedirectFromTheApiHostDoesNotCarryTheKeyAway) {
  GenAIFixture f;
  f.fake().veo().setScript({.delivery = Delivery::Redirect});
  auto path = f.service().GenerateVideoFromText("waves", {});
  expectStoredVideo(f, path);
  auto downloads = f.fake().requests("download");
  // The redirect makes two requests that the fake files under the same route. The ASSERT guards
  // the indexing below.
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_EQ(downloads[0].headerKey, "fake-google-key");  // the API's own host
  EXPECT_TRUE(downloads[1].path.starts_with("/storage/"));
  EXPECT_EQ(downloads[1].headerKey, "");
}

TEST(GenAIVeo, FinishedJobsWithoutAVideoFailWithTheirReason) {
  // Several filter reasons are joined with "; ", so A and B read "A; B". An operation that ends in
  // an error reports its message together with its code.
  struct Case {
    VeoScript script;
    std::string error;
  } cases[] = {
      {{.filterReasons = {"A", "B"}}, "video generation was filtered: A; B"},
      {{.delivery = Delivery::Empty}, "video generation completed but no video data was returned"},
      {{.errorCode = 3, .errorMessage = "unsafe prompt"}, "video generation failed: unsafe prompt (code 3)"},
  };
  for (const auto& c : cases) {
    GenAIFixture f;
    f.fake().veo().setScript(c.script);
    auto path = f.service().GenerateVideoFromText("waves", {});
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, c.error);
    EXPECT_TRUE(f.storedFiles().empty());
    // A `done` event marks a stored video, as expectStoredVideo() expects, so a failed job must
    // not send one.
    for (const auto& e : f.sink().named("genai:progress")) EXPECT_FALSE(e.payload["done"].get<bool>());
  }
  GenAIFixture f;
  // Here the response holds no list of samples at all, which has its own message, different from a
  // response whose video data is missing.
  f.fake().script("operation", {Reply::json({{"done", true}, {"response", Json::object()}})});
  auto empty = f.service().GenerateVideoFromText("waves", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "video generation completed but no samples were returned");
}

TEST(GenAIVeo, TransientPollFailuresAreRetriedAndOthersEndTheJob) {
  {
    GenAIFixture f;
    f.fake().veo().setScript({.pollsUntilDone = 2, .failingPolls = {503, 500}});
    // The scripted reply is used before the VeoScript gets its turn. Failing polls don't count
    // towards pollsUntilDone, so the total is 1 unreadable + 2 failing + 2 regular polls = 5.
    f.fake().script("operation", {Reply{.body = "{not json"}});
    auto path = f.service().GenerateVideoFromText("waves", {});
    expectStoredVideo(f, path);
    // garbage, 503, 500, still running, done
    EXPECT_EQ(f.fake().requests("operation").size(), 5u);
    // Failures that are retried stay silent: an error event would announce the end of a job that
    // is still running.
    EXPECT_TRUE(f.sink().named("genai:error").empty());
  }
  {
    GenAIFixture f;
    // A 404 is not retried, hence the single poll and the single error event below.
    f.fake().veo().setScript({.failingPolls = {404}});
    auto path = f.service().GenerateVideoFromText("waves", {});
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().message.starts_with("model not available (HTTP 404): Operation poll refused."))
        << path.error().message;
    ASSERT_EQ(f.sink().named("genai:error").size(), 1u);
    EXPECT_EQ(f.sink().named("genai:error")[0].payload["code"], "NOT_FOUND");
    EXPECT_EQ(f.fake().requests("operation").size(), 1u);
  }
}

TEST(GenAIVeo, BadSubmissionAnswersFailClearly) {
  // A missing name and an empty one are treated alike, while a name of the wrong type counts as a
  // parse failure. Errors are compared by their start, because the parser's own text may follow.
  struct Case {
    Reply reply;
    std::string error;
  } cases[] = {
      {Reply::json({{"name", ""}}), "no operation name returned — video generation may not be available"},
      {Reply::json(Json::object()), "no operation name returned — video generation may not be available"},
      {Reply{.body = "garbage"}, "failed to parse operation response: "},
      {Reply::json({{"name", 42}}), "failed to parse operation response: member \"name\" is number, not a string"},
      {Reply::error(429, "slow down", "RESOURCE_EXHAUSTED"), "rate limited: slow down"},
  };
  for (const auto& c : cases) {
    GenAIFixture f;
    f.fake().script("predictLongRunning", {c.reply});
    auto path = f.service().GenerateVideoFromText("waves", {});
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().message.starts_with(c.error)) << path.error().message;
    // Without an operation name there is nothing to poll.
    EXPECT_TRUE(f.fake().requests("operation").empty());
  }
}

// Runs `job` while another thread cancels once the fake has seen `route` `count` times.
template <typename Job>
Result<std::string> cancelAfter(GenAIFixture& f, const std::string& route, size_t count, Job job) {
  // The job runs on the calling thread and only the cancelling moves to another. The job must be
  // named "studio", the name cancelled here, and must reach `route` `count` times, because the
  // loop waits for that before it cancels.
  std::thread cancel([&] {
    while (f.fake().requests(route).size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The fake has seen the request, but the job may not have its answer yet. The pause gives it
    // time to settle into the wait that the test wants to interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    (void)f.service().CancelGeneration("studio");
  });
  auto result = job();
  // The thread holds references to this function's arguments, so it has to end before they go out
  // of scope.
  cancel.join();
  return result;
}

TEST(GenAIVeo, CancellingBetweenPollsOrDuringARequestEndsTheJob) {
  {
    // The first poll is 30 seconds away, so ending within 10 shows that cancelling breaks the wait
    // rather than being noticed after it.
    GenAIFixture f({.pollTick = std::chrono::seconds(30)});
    auto started = std::chrono::steady_clock::now();
    auto path = cancelAfter(f, "predictLongRunning", 1, [&] { return f.service().GenerateVideoFromText("waves", {.job = "studio"}); });
    ASSERT_FALSE(path);
    // A job stopped between polls can't be told from one that ran out of time, hence the double
    // wording. The cases below are stopped inside a request and say only "cancelled".
    EXPECT_EQ(path.error().message, "video generation cancelled or timed out");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(f.fake().requests("operation").empty());
  }
  {
    GenAIFixture f;
    // A hanging reply never completes, so the cancellation is what has to end the request.
    f.fake().script("operation", {Reply{.hang = true}});
    auto path = cancelAfter(f, "operation", 1, [&] { return f.service().GenerateVideoFromText("waves", {.job = "studio"}); });
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, "video generation cancelled");
  }
  {
    GenAIFixture f;
    f.fake().script("predictLongRunning", {Reply{.hang = true}});
    auto path = cancelAfter(f, "predictLongRunning", 1, [&] { return f.service().GenerateVideoFromText("waves", {.job = "studio"}); });
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, "video generation cancelled");
  }
  {
    GenAIFixture f;
    f.fake().veo().setScript({.delivery = Delivery::Address});
    f.fake().script("download", {Reply{.hang = true}});
    auto path = cancelAfter(f, "download", 1, [&] { return f.service().GenerateVideoFromText("waves", {.job = "studio"}); });
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, "video generation cancelled");
    // Cancelling in the middle of a download must not leave a part file.
    EXPECT_TRUE(f.storedFiles().empty());
  }
}

TEST(GenAIVeo, AnOperationThatNeverFinishesEndsAtTheDeadline) {
  GenAIFixture f({.jobDeadline = std::chrono::milliseconds(300)});
  // More polls than fit into 300 ms, so only the deadline can end this job.
  f.fake().veo().setScript({.pollsUntilDone = 1000000});
  auto path = f.service().GenerateVideoFromText("waves", {});
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message, "video generation cancelled or timed out");
  // Several polls show that the job kept asking until the deadline and did not stop at the first
  // unfinished answer.
  EXPECT_GE(f.fake().requests("operation").size(), 3u);
  EXPECT_TRUE(f.storedFiles().empty());
}

TEST(GenAIVeo, AKilledDownloadLeavesNothingAndTheNextCallWorks) {
  GenAIFixture f;
  f.fake().veo().setScript({.delivery = Delivery::Address, .videoBytes = 8 << 20, .closeMidBody = true});
  auto broken = f.service().GenerateVideoFromText("waves", {});
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message.starts_with("failed to read video data: ")) << broken.error().message;
  EXPECT_TRUE(f.storedFiles().empty());
  // This fails on an empty folder left behind too, not just on a file.
  EXPECT_TRUE(std::filesystem::is_empty(f.outputRoot()));

  // Same fixture, same size, but the connection now stays open. Success shows that the broken
  // download left nothing that blocks the next job.
  f.fake().veo().setScript({.delivery = Delivery::Address, .videoBytes = 8 << 20});
  expectStoredVideo(f, f.service().GenerateVideoFromText("waves", {}));
}

TEST(GenAIVeo, AFailedDownloadStatusIsNamed) {
  GenAIFixture f;
  f.fake().veo().setScript({.delivery = Delivery::Address});
  f.fake().script("download", {Reply::error(410, "gone", "NOT_FOUND")});
  auto path = f.service().GenerateVideoFromText("waves", {});
  ASSERT_FALSE(path);
  // Only the status is reported. The "gone" text from the reply does not appear, unlike the API's
  // text in submission and poll errors.
  EXPECT_EQ(path.error().message, "video download failed with status 410");
  EXPECT_TRUE(f.storedFiles().empty());
}

TEST(GenAIVeo, ProgressRisesWithThePolls) {
  GenAIFixture f;
  f.fake().veo().setScript({.pollsUntilDone = 3});
  ASSERT_TRUE(f.service().GenerateVideoFromText("waves", {}));
  std::vector<std::string> statuses;
  std::vector<double> percents;
  for (const auto& e : f.sink().named("genai:progress")) {
    statuses.push_back(e.payload["status"]);
    percents.push_back(e.payload["percent"]);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"Submitting video generation request...", "Video generation in progress...",
                                                "Generating video...", "Generating video...", "Generating video...",
                                                "Downloading generated video...", "Done"}));
  // Each poll adds 80/60 to the starting 15: about 16.33 after the first, 17.67 after the second
  // and 19 after the third. At that rate sixty polls would cover the span from 15 to 95, where the
  // download begins.
  std::vector<double> expected{5, 15, 15 + 80.0 / 60, 15 + 160.0 / 60, 19, 95, 100};
  // The loop indexes both lists, so a length mismatch has to stop the test here.
  ASSERT_EQ(percents.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(percents[i], expected[i], 1e-9) << i;
}

TEST(GenAIVeo, TheCatalogueListsOmniFirst) {
  GenAIFixture f;
  auto listed = f.call("GetAvailableVideoModels", Json::array());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 4u);
  EXPECT_EQ((*listed)[0]["id"], "gemini-omni-flash");
  EXPECT_EQ((*listed)[0]["durations"], Json({4, 6, 8, 10}));
  // Index 3 is the last of the four entries, so both ends of the list are pinned.
  EXPECT_EQ((*listed)[3]["id"], "veo-3.1-lite-generate-preview");
  EXPECT_EQ((*listed)[3]["aspectRatios"], Json({"16:9", "9:16"}));
}

}  // namespace
}  // namespace kx
