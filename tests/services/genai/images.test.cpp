// Image generation and editing against the fake API: what is sent, what is stored.

#include <gtest/gtest.h>

#include "fakeapi/google_images.h"
#include "core/sha256.h"
#include "fixture.h"
#include "services/genai/image_requests.h"
#include "services/provenance/receipt.h"
#include "support/file_io.h"

namespace kx {
namespace {

using fakeapi::GoogleImages;
using fakeapi::Reply;
using test::GenAIFixture;

Json lastBody(GenAIFixture& f, const std::string& route) {
  auto requests = f.fake().requests(route);
  return requests.empty() ? Json() : requests.back().json();
}

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void expectStoredWithRecord(const std::string& path, const std::string& bytes) {
  EXPECT_EQ(test::readAll(path), bytes) << path;
  auto record = provenance::parseReceipt(test::readAll(provenance::recordFileOf(path)), path);
  ASSERT_TRUE(record) << path;
  EXPECT_EQ(record->ai_origin, "kadrilux-genai");
  EXPECT_EQ(record->operation, "provider response saved byte-for-byte");
  EXPECT_EQ(record->output_sha256, sha256Hex(bytes));
}

TEST(GenAIImages, ImagenClampsTheCountAndSubstitutesUnknownModels) {
  struct Case {
    std::string model;
    int asked;
    std::string sentModel;
    int sentCount;
  } cases[] = {
      {"imagen-4.0-generate-001", 0, "imagen-4.0-generate-001", 1},
      {"imagen-4.0-generate-001", 9, "imagen-4.0-generate-001", 4},
      {"imagen-4.0-fast-generate-001", 3, "imagen-4.0-fast-generate-001", 3},
      {"imagen-4.0-ultra-generate-001", -2, "imagen-4.0-ultra-generate-001", 1},
      {"imagen-3.0-generate-002", 2, "imagen-4.0-generate-001", 2},
      {"dall-e", 1, "imagen-4.0-generate-001", 1},
  };
  for (const auto& c : cases) {
    GenAIFixture f;
    auto results = f.service().GenerateImage("a fox", {.model = c.model, .numResults = c.asked});
    ASSERT_TRUE(results) << c.model << ": " << results.error().message;
    auto request = f.fake().requests("predict").at(0);
    EXPECT_EQ(request.path, "/v1beta/models/" + c.sentModel + ":predict");
    Json body = request.json();
    EXPECT_EQ(body["parameters"]["sampleCount"], c.sentCount) << c.model << " " << c.asked;
    EXPECT_EQ(body["parameters"]["aspectRatio"], "1:1");
    EXPECT_EQ(body["parameters"]["outputOptions"]["mimeType"], "image/png");
    EXPECT_EQ(body["parameters"]["personGeneration"], "allow_adult");
    EXPECT_FALSE(body["parameters"].contains("negativePrompt"));
    ASSERT_EQ(results->size(), static_cast<size_t>(c.sentCount));
    for (size_t i = 0; i < results->size(); ++i) {
      EXPECT_EQ((*results)[i].mimeType, "image/png");
      EXPECT_TRUE(fileName((*results)[i].filePath).starts_with("imagen_"));
      EXPECT_TRUE(fileName((*results)[i].filePath).ends_with("_" + std::to_string(i) + ".png"));
      expectStoredWithRecord((*results)[i].filePath, GoogleImages::png());
    }
  }
}

TEST(GenAIImages, ImagenSendsTheNegativePromptAndFormat) {
  GenAIFixture f;
  auto results = f.service().GenerateImage(
      "a fox", {.model = "imagen-4.0-generate-001", .aspectRatio = "16:9", .numResults = 1,
                .negativePrompt = "rain", .outputFormat = "jpeg"});
  ASSERT_TRUE(results) << results.error().message;
  Json body = lastBody(f, "predict");
  EXPECT_EQ(body["parameters"]["negativePrompt"], "rain");
  EXPECT_EQ(body["parameters"]["aspectRatio"], "16:9");
  EXPECT_EQ(body["parameters"]["outputOptions"]["mimeType"], "image/jpeg");
  EXPECT_TRUE(results->at(0).filePath.ends_with(".jpg"));
}

TEST(GenAIImages, GeminiModelsGoToGenerateContentWithoutACount) {
  struct Case {
    std::string model;
    std::string sentModel;
  } cases[] = {{"", "gemini-3.1-flash-image"},
               {"gemini-3.1-flash-image", "gemini-3.1-flash-image"},
               {"gemini-3-pro-image", "gemini-3-pro-image"}};
  for (const auto& c : cases) {
    GenAIFixture f;
    auto results = f.service().GenerateImage("a fox", {.model = c.model, .aspectRatio = "", .numResults = 4,
                                                       .negativePrompt = "rain"});
    ASSERT_TRUE(results) << results.error().message;
    EXPECT_TRUE(f.fake().requests("predict").empty());
    auto request = f.fake().requests("generateContent").at(0);
    EXPECT_EQ(request.path, "/v1beta/models/" + c.sentModel + ":generateContent");
    Json body = request.json();
    EXPECT_EQ(body.dump().find("sampleCount"), std::string::npos);
    EXPECT_EQ(body["contents"][0]["role"], "user");
    EXPECT_EQ(body["contents"][0]["parts"], Json::array({{{"text", "a fox\n\nAvoid: rain"}}}));
    EXPECT_EQ(body["generationConfig"], Json({{"responseModalities", {"IMAGE"}}}));
    ASSERT_EQ(results->size(), 1u);
    EXPECT_TRUE(fileName(results->at(0).filePath).starts_with("gemini_generation_"));
    expectStoredWithRecord(results->at(0).filePath, GoogleImages::png());
  }
}

TEST(GenAIImages, AnEmptyPromptIsRefusedBeforeAnything) {
  GenAIFixture f;
  auto result = f.service().GenerateImage("", {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "prompt is required");
  EXPECT_TRUE(f.fake().requests().empty());
}

TEST(GenAIImages, EditAndVariationSendTheSourceImage) {
  struct Case {
    std::string file;
    std::string mime;
  } cases[] = {{"photo.jpg", "image/jpeg"}, {"photo.jpeg", "image/jpeg"}, {"photo.webp", "image/webp"},
               {"photo.JPG", "image/jpeg"}, {"photo", "image/png"},       {"dir.v2/photo", "image/png"}};
  for (const auto& c : cases) {
    GenAIFixture f;
    std::filesystem::create_directories(f.dir().path() / std::filesystem::path(c.file).parent_path());
    std::string source = f.writeInput(c.file, "source-bytes");
    auto results = f.service().EditImage(source, "make it blue", "/some/mask.png", {.model = "imagen-4.0-generate-001"});
    ASSERT_TRUE(results) << results.error().message;
    auto request = f.fake().requests("generateContent").at(0);
    EXPECT_EQ(request.path, "/v1beta/models/gemini-3.1-flash-image:generateContent");
    Json parts = request.json()["contents"][0]["parts"];
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["inlineData"]["mimeType"], c.mime) << c.file;
    EXPECT_EQ(parts[0]["inlineData"]["data"], base64Encode("source-bytes"));
    EXPECT_EQ(parts[1]["text"], "make it blue");
    EXPECT_TRUE(fileName(results->at(0).filePath).starts_with("gemini_edit_"));
  }
}

TEST(GenAIImages, AVariationWithoutPromptSendsTheFixedOne) {
  GenAIFixture f;
  std::string source = f.writeInput("cat.png", "png-bytes");
  auto results = f.service().GenerateImageVariation(source, "", {.negativePrompt = "dogs"});
  ASSERT_TRUE(results) << results.error().message;
  Json parts = lastBody(f, "generateContent")["contents"][0]["parts"];
  EXPECT_EQ(parts[1]["text"], std::string(genai::kVariationPrompt) + "\n\nAvoid: dogs");
  EXPECT_TRUE(fileName(results->at(0).filePath).starts_with("gemini_variation_"));
}

TEST(GenAIImages, ABlockReasonFailsEvenWithImages) {
  GenAIFixture f;
  Json answer = {{"promptFeedback", {{"blockReason", "SAFETY"}}},
                 {"candidates", {{{"content", {{"parts", {{{"inlineData", {{"mimeType", "image/png"},
                                                                            {"data", GoogleImages::pngBase64()}}}}}}}}}}}};
  f.fake().script("generateContent", {Reply::json(answer)});
  auto result = f.service().GenerateImage("a fox", {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "prompt blocked: SAFETY");
  EXPECT_TRUE(f.storedFiles().empty());
  EXPECT_TRUE(f.sink().named("genai:error").empty());
}

TEST(GenAIImages, BrokenPartsAreSkippedAndTheNumbersStayDense) {
  GenAIFixture f;
  auto image = [](const std::string& data, const std::string& mime) {
    return Json{{"inlineData", {{"mimeType", mime}, {"data", data}}}};
  };
  Json answer = {{"candidates",
                  {{{"content", {{"parts", {{{"text", "here"}}, image(GoogleImages::pngBase64(), "image/png"),
                                            image("%%%not base64%%%", "image/png")}}}}},
                   {{"content", {{"parts", {image(base64Encode(GoogleImages::jpeg()), "image/jpeg")}}}}}}}};
  f.fake().script("generateContent", {Reply::json(answer)});
  auto results = f.service().GenerateImage("a fox", {});
  ASSERT_TRUE(results) << results.error().message;
  ASSERT_EQ(results->size(), 2u);
  EXPECT_TRUE(fileName(results->at(0).filePath).ends_with("_0.png"));
  EXPECT_TRUE(fileName(results->at(1).filePath).ends_with("_1.jpg"));
  EXPECT_EQ(results->at(1).mimeType, "image/jpeg");
  expectStoredWithRecord(results->at(1).filePath, GoogleImages::jpeg());
}

TEST(GenAIImages, ImagenKeepsThePositionOfABrokenPrediction) {
  GenAIFixture f;
  Json answer = {{"predictions", {{{"bytesBase64Encoded", "###"}, {"mimeType", "image/png"}},
                                  {{"bytesBase64Encoded", base64Encode(GoogleImages::jpeg())}, {"mimeType", "image/jpeg"}}}}};
  f.fake().script("predict", {Reply::json(answer)});
  auto results = f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001", .numResults = 2});
  ASSERT_TRUE(results) << results.error().message;
  ASSERT_EQ(results->size(), 1u);
  EXPECT_TRUE(fileName(results->at(0).filePath).ends_with("_1.jpg"));
  expectStoredWithRecord(results->at(0).filePath, GoogleImages::jpeg());
}

TEST(GenAIImages, BadAnswersFailClearlyAndLeaveNothing) {
  struct Case {
    std::string model;
    std::string route;
    Reply reply;
    std::string error;  // the start of it
  } cases[] = {
      {"imagen-4.0-generate-001", "predict", Reply{.body = "<html>"}, "failed to parse response: "},
      {"imagen-4.0-generate-001", "predict", Reply::json({{"predictions", "many"}}),
       "failed to parse response: member \"predictions\" is string, not a list"},
      {"imagen-4.0-generate-001", "predict", Reply::json({{"predictions", {{{"bytesBase64Encoded", 7}}}}}),
       "failed to parse response: member \"bytesBase64Encoded\" is number, not a string"},
      {"imagen-4.0-generate-001", "predict", Reply::json(Json::object()),
       "no images generated — the prompt may have been blocked by content policy"},
      {"", "generateContent", Reply::json({{"candidates", Json::array()}}),
       "no image returned — the prompt may have been blocked or the model declined"},
      {"", "generateContent", Reply::json({{"candidates", {{{"content", {{"parts", {{{"text", "no"}}}}}}}}}}),
       "no image returned — the prompt may have been blocked or the model declined"},
      {"", "generateContent", Reply::json({{"candidates", {{{"content", "x"}}}}}),
       "failed to parse response: member \"content\" is string, not an object"},
      {"", "generateContent", Reply{.body = Json{{"candidates", Json::array()}}.dump(), .closeMidBody = true},
       "failed to read response: "},
      {"imagen-4.0-generate-001", "predict", Reply{.body = "[1,2]"}, "failed to parse response: answer is array"},
  };
  for (const auto& c : cases) {
    GenAIFixture f;
    f.fake().script(c.route, {c.reply});
    auto result = f.service().GenerateImage("a fox", {.model = c.model});
    ASSERT_FALSE(result) << c.reply.body;
    EXPECT_TRUE(result.error().message.starts_with(c.error)) << result.error().message;
    EXPECT_TRUE(f.storedFiles().empty());
    auto next = f.service().GenerateImage("a fox", {.model = c.model});
    EXPECT_TRUE(next) << next.error().message;
  }
}

TEST(GenAIImages, OddPromptsAndSourcesAreHandled) {
  GenAIFixture f;
  std::string control = "line\x01\x02\ttab\x1b[31m";
  ASSERT_TRUE(f.service().GenerateImage(control, {}));
  EXPECT_EQ(lastBody(f, "generateContent")["contents"][0]["parts"][0]["text"], control);
  std::string longPrompt(100000, 'p');
  ASSERT_TRUE(f.service().GenerateImage(longPrompt, {.model = "imagen-4.0-generate-001"}));
  EXPECT_EQ(lastBody(f, "predict")["instances"][0]["prompt"], longPrompt);

  auto folder = f.service().EditImage(f.dir().folder("a-folder"), "x", "", {});
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().message.starts_with("failed to read source image: ")) << folder.error().message;
  auto missing = f.service().GenerateImageVariation(f.dir().str("gone.png"), "x", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("failed to read source image: ")) << missing.error().message;
  EXPECT_EQ(f.fake().requests("generateContent").size(), 1u);
}

TEST(GenAIImages, ProgressEndsWithDoneOnlyOnSuccess) {
  GenAIFixture f;
  ASSERT_TRUE(f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001"}));
  auto progress = f.sink().named("genai:progress");
  std::vector<std::string> statuses;
  for (const auto& e : progress) statuses.push_back(e.payload["status"].get<std::string>() + "@" + e.payload["percent"].dump());
  EXPECT_EQ(statuses, (std::vector<std::string>{"Generating image...@10", "Sending request to imagen-4.0-generate-001...@20",
                                                "Processing response...@70", "Done@100"}));
  EXPECT_TRUE(progress.back().payload["done"].get<bool>());
}

TEST(GenAIImages, TheCatalogueListsFiveModelsInOrder) {
  GenAIFixture f;
  auto listed = f.call("GetAvailableImageModels", Json::array());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 5u);
  EXPECT_EQ((*listed)[0]["id"], "gemini-3.1-flash-image");
  EXPECT_EQ((*listed)[0]["supportsEdit"], true);
  EXPECT_EQ((*listed)[2]["id"], "imagen-4.0-generate-001");
  EXPECT_EQ((*listed)[2]["maxResults"], 4);
  EXPECT_EQ((*listed)[4]["aspectRatios"], Json({"1:1", "16:9", "9:16", "4:3", "3:4"}));
}

}  // namespace
}  // namespace kx
