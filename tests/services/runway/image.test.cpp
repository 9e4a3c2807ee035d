// GenerateImage against the fake Runway API: the body, the reference image inline or
// uploaded, the polls and their percents, the result stored with its extension.

#include <gtest/gtest.h>

#include "core/sha256.h"
#include "fixture.h"
#include "services/provenance/receipt.h"
#include "services/runway/media.h"

namespace kx {
namespace {

using fakeapi::Reply;
using fakeapi::RunwayScript;
using test::RunwayFixture;

// The whole body is compared, so an unexpected member fails too. The seed is sent only when
// positive: 42 appears, while the default and -4 are left out.
TEST(RunwayImage, TheBodyTakesItsDefaultsAndLeavesOutASeedOfZero) {
  struct Case {
    RunwayImageOpts opts;
    Json body;
  } cases[] = {
      {{.promptText = "a fox"}, {{"model", "gen4_image"}, {"promptText", "a fox"}, {"ratio", "1920:1080"}}},
      {{.promptText = "a fox", .seed = -4}, {{"model", "gen4_image"}, {"promptText", "a fox"}, {"ratio", "1920:1080"}}},
      {{.model = "gen4_image_turbo", .promptText = "p", .ratio = "720:720", .seed = 42},
       {{"model", "gen4_image_turbo"}, {"promptText", "p"}, {"ratio", "720:720"}, {"seed", 42}}},
  };
  for (const auto& c : cases) {
    RunwayFixture f;
    auto path = f.service().GenerateImage(c.opts);
    ASSERT_TRUE(path) << path.error().message;
    // submitted gives a null value unless exactly one task was sent, so this also rules out a
    // second submission.
    EXPECT_EQ(f.submitted("text_to_image"), c.body);
  }
}

// The extension is matched without regard to case, and a name without one counts as image/png. The
// content plays no part: these bytes are no picture, yet the type still follows the name.
TEST(RunwayImage, AReferenceImageGoesWithTheMediaTypeOfItsExtension) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {{"ref.JPEG", "image/jpeg"}, {"ref.jpg", "image/jpeg"}, {"ref.WebP", "image/webp"},
               {"ref.gif", "image/gif"},   {"ref.png", "image/png"},  {"ref", "image/png"}};
  for (const auto& c : cases) {
    RunwayFixture f;
    std::string path = f.writeInput(c.name, "picture-bytes");
    auto stored = f.service().GenerateImage({.promptText = "a fox", .referenceImagePath = path});
    ASSERT_TRUE(stored) << stored.error().message;
    Json body = f.submitted("text_to_image");
    EXPECT_EQ(body["referenceImages"],
              Json::array({{{"uri", std::string("data:") + c.type + ";base64," + base64Encode("picture-bytes")}}}))
        << c.name;
    // A small reference travels inside the task body, so no upload address is asked for.
    EXPECT_TRUE(f.fake().requests("uploads").empty());
  }
}

TEST(RunwayImage, AnImageIsInlineUpToTheLimitAndUploadedPastIt) {
  // Base64 turns every 3 bytes into 4 characters, so 3932160 bytes make exactly 5242880. One byte
  // more starts another padded group of four and gives 5242884, the first length past the limit.
  const size_t largestInline = runway::kImageInlineLimit / 4 * 3;
  ASSERT_EQ(runway::base64Length(largestInline), 5'242'880u);
  ASSERT_EQ(runway::base64Length(largestInline + 1), 5'242'884u);
  for (size_t size : {largestInline, largestInline + 1}) {
    RunwayFixture f;
    std::string bytes(size, 'x');
    std::string path = f.writeInput("big.png", bytes);
    auto stored = f.service().GenerateImage({.promptText = "a fox", .referenceImagePath = path});
    ASSERT_TRUE(stored) << stored.error().message;
    std::string uri = f.submitted("text_to_image")["referenceImages"][0]["uri"];
    auto uploads = f.runway().uploads();
    if (size == largestInline) {
      // The limit applies to the encoded text alone; the data prefix comes on top of it.
      EXPECT_EQ(uri.size(), std::string("data:image/png;base64,").size() + 5'242'880u);
      EXPECT_TRUE(uploads.empty());
    } else {
      ASSERT_EQ(uploads.size(), 1u);
      EXPECT_EQ(uri, "runway://" + uploads[0].id);
      // The upload is announced as input.png although the file is called big.png, so the local
      // name is not passed on.
      EXPECT_EQ(f.fake().requests("uploads")[0].json(), Json({{"filename", "input.png"}, {"type", "image/png"}}));
      EXPECT_EQ(uploads[0].contentType, "image/png");
      EXPECT_EQ(uploads[0].bytes, bytes);
    }
  }
}

TEST(RunwayImage, ProgressFollowsTheTaskAndARunningTaskNeverPassesNinety) {
  RunwayFixture f;
  // Two queued polls, then sixty-four running ones, enough to go past the point where the percent
  // stops rising.
  f.runway().setScript({.pendingPolls = 2, .runningPolls = 64});
  auto path = f.service().GenerateImage({.promptText = "a fox"});
  ASSERT_TRUE(path) << path.error().message;
  auto progress = f.progress();
  using test::progressEvent;
  // The percent drops from 20 to 15 once the first poll finds the task queued. The events are
  // expected just as they are sent, with no smoothing.
  std::vector<OrderedJson> expected = {progressEvent("Preparing image request...", 5),
                                       progressEvent("Submitting image task...", 8),
                                       progressEvent("Generating image...", 20),
                                       progressEvent("Waiting in queue...", 15),
                                       progressEvent("Waiting in queue...", 15)};
  // The percent is 30 plus the poll number, and queued polls count towards it. The first running
  // poll is the third and shows 33; poll 60 reaches 90, and polls 61 to 66 stay there.
  for (int poll = 3; poll <= 66; ++poll) expected.push_back(progressEvent("Generating image...", std::min(90, 30 + poll)));
  expected.push_back(progressEvent("Downloading image...", 90));
  expected.push_back(progressEvent("Done", 100, true));
  EXPECT_EQ(progress, expected);
}

TEST(RunwayImage, ATaskRunningFromTheFirstPollCountsThirtyOneThirtyTwoThirtyThree) {
  RunwayFixture f;
  f.runway().setScript({.runningPolls = 3});
  ASSERT_TRUE(f.service().GenerateImage({.promptText = "a fox"}));
  std::vector<int> percents;
  for (const auto& p : f.progress()) {
    if (p["status"] == "Generating image...") percents.push_back(p["percent"]);
  }
  // The 20 is sent before the first poll; the rest are 30 plus polls 1, 2 and 3.
  EXPECT_EQ(percents, (std::vector<int>{20, 31, 32, 33}));
}

TEST(RunwayImage, TheResultIsStoredWithTheExtensionOfWhatItsBytesAre) {
  using namespace std::string_literals;
  struct Case {
    // A std::string with the s suffix on its literals, because the WebP start contains zero bytes
    // at which a plain C string would end.
    std::string start;
    std::string type;  // what the address claims
    std::string extension;
  } cases[] = {{"RIFF\x24\0\0\0WEBPVP8 "s, "image/png", "webp"},
               {"\xff\xd8\xff\xe0"s, "image/webp", "jpg"},
               {"\x89PNG\r\n\x1a\n"s, "image/jpeg", "png"},
               {"\xff\xd8\xff\xdb"s, "application/octet-stream", "jpg"}};
  for (const auto& c : cases) {
    RunwayFixture f;
    // The claimed type disagrees with the bytes in every case, so an extension taken from the
    // address would fail.
    f.runway().setScript({.resultBytes = 3000, .resultType = c.type, .resultStart = c.start});
    auto path = f.service().GenerateImage({.promptText = "a fox"});
    ASSERT_TRUE(path) << path.error().message;
    std::string name = std::filesystem::path(*path).filename().string();
    EXPECT_TRUE(name.starts_with("runway_image_")) << name;
    EXPECT_TRUE(name.ends_with("." + c.extension)) << name;
    EXPECT_TRUE(std::filesystem::path(*path).parent_path().filename().string().starts_with("kadrilux-runway-"));
    // The stored file is exactly what the address delivered, with nothing converted.
    EXPECT_EQ(test::readAll(*path), f.lastResultBytes());
    auto record = provenance::parseReceipt(test::readAll(provenance::recordFileOf(*path)), *path);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ai_origin, "kadrilux-runway");
    // The record's hash covers the same bytes, which ties it to this output.
    EXPECT_EQ(record->output_sha256, sha256Hex(f.lastResultBytes()));
    // The picture and its record are all that remains, with no partial download beside them.
    EXPECT_EQ(f.storedFiles().size(), 2u);
  }
}

TEST(RunwayImage, AServerErrorPollIsSkippedAndANotFoundEndsTheCall) {
  {
    RunwayFixture f;
    f.runway().setScript({.failingPolls = {503, 500}});
    // The scripted answer is used up before the fake's own failing polls, which gives the order
    // noted below.
    f.fake().script("task", {Reply{.body = "{not json"}});
    auto path = f.service().GenerateImage({.promptText = "a fox"});
    ASSERT_TRUE(path) << path.error().message;
    EXPECT_EQ(f.fake().requests("task").size(), 5u);  // garbage, 503, 500, running, done
  }
  {
    RunwayFixture f;
    // A 404 ends the call at once, unlike the 503 and 500 above: a single poll is made and its
    // error becomes the result.
    f.runway().setScript({.failingPolls = {404}});
    auto path = f.service().GenerateImage({.promptText = "a fox"});
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, "API error (404): Task poll refused");
    EXPECT_EQ(f.fake().requests("task").size(), 1u);
    EXPECT_TRUE(f.storedFiles().empty());
  }
}

TEST(RunwayImage, AFailedTaskSaysWhyAndStoresNothing) {
  struct Case {
    RunwayScript script;
    std::string error;
  } cases[] = {
      {{.failure = "content moderation"}, "image generation failed: content moderation"},
      {{.failedWithoutReason = true}, "image generation failed: unknown error"},
      {{.noOutput = true}, "task completed but no output URL returned"},
  };
  for (const auto& c : cases) {
    RunwayFixture f;
    f.runway().setScript(c.script);
    auto path = f.service().GenerateImage({.promptText = "a fox"});
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, c.error);
    EXPECT_TRUE(f.storedFiles().empty());
    // Without an output the task itself has still succeeded, so the Failed event is required only
    // of the two cases where the task failed.
    if (!c.script.noOutput) {
      EXPECT_EQ(f.progress().back(), test::progressEvent("Failed", 0, true));
    }
  }
}

TEST(RunwayImage, BadSubmissionsFailBeforeOrAtTheTask) {
  struct Case {
    RunwayImageOpts opts;
    std::optional<Reply> reply;
    std::string error;
    // How many submissions must reach the fake: none for an empty prompt, which is refused
    // locally, and one for every answer that is refused, so none is retried.
    size_t submissions;
  } cases[] = {
      {{.promptText = ""}, std::nullopt, "prompt is required", 0},
      {{.promptText = "p"}, Reply::json({{"id", ""}}), "no task ID returned — image generation may not be available", 1},
      {{.promptText = "p"}, Reply::json(Json::object()), "no task ID returned — image generation may not be available", 1},
      {{.promptText = "p"}, Reply{.body = "garbage"}, "failed to parse task response: ", 1},
      {{.promptText = "p"}, Reply::json({{"id", 7}}), "failed to parse task response: member \"id\" is number, not a string", 1},
      {{.promptText = "p"}, Reply::json({{"id", "../organization"}}), "failed to parse task response: task id \"../organization\" is not a plain identifier", 1},
      {{.promptText = "p"}, Reply::json({{"error", "ratio not allowed"}}, 422), "invalid request: ratio not allowed", 1},
      {{.promptText = "p"}, Reply::json({{"error", ""}}, 401), R"(API error (HTTP 401): {"error":""})", 1},
  };
  for (const auto& c : cases) {
    RunwayFixture f;
    if (c.reply) f.fake().script("text_to_image", {*c.reply});
    auto path = f.service().GenerateImage(c.opts);
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().message.starts_with(c.error)) << path.error().message;
    EXPECT_EQ(f.fake().requests("text_to_image").size(), c.submissions);
    // No case may start polling. An id such as "../organization" would point at another route if
    // it became part of the poll path, so it is rejected while the answer is being parsed.
    EXPECT_TRUE(f.fake().requests("task").empty());
  }
}

}  // namespace
}  // namespace kx
