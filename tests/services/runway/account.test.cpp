// What every Runway call shares, against the fake API: the catalogues, the credits, the
// key check, the request rules, the error mapping and the cancel of an idle service.

#include <gtest/gtest.h>

#include "fixture.h"
#include "services/runway/errors.h"

namespace kx {
namespace {

using fakeapi::Reply;
using test::RunwayFixture;

// Only the id, name, credits and image requirement vary from row to row. The ratios and the
// maximum duration are shared, so a model that gets sizes of its own needs a new column here.
TEST(RunwayCatalogue, TheVideoModelsAreExactlyTheSixInOrder) {
  RunwayFixture f;
  // The call goes by name through the bound method table with an empty argument list, so the
  // binding and the JSON form of the answer are tested along with the data.
  auto models = f.call("GetAvailableModels", Json::array());
  ASSERT_TRUE(models) << models.error().message;
  const OrderedJson sizes = {"1280:720", "720:1280", "1104:832", "960:960", "832:1104", "1584:672"};
  const OrderedJson textOnly = {"1280:720", "720:1280"};
  struct Row {
    const char* id;
    const char* name;
    int credits;
    bool imageOnly;
  } rows[] = {{"gen4.5", "Gen-4.5", 12, false},       {"gen4_turbo", "Gen-4 Turbo", 5, true},
              {"gen3a_turbo", "Gen-3 Alpha Turbo", 5, true}, {"veo3", "Veo 3", 40, false},
              {"veo3.1", "Veo 3.1", 40, false},        {"veo3.1_fast", "Veo 3.1 Fast", 15, false}};
  // This must stop the test, because the loop indexes the answer by row number. It also catches a
  // seventh model, which the loop alone would never look at.
  ASSERT_EQ(models->size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    // Three members follow from the one flag. For gen4_turbo it is true, which gives requiresImage
    // true, supportsTextOnly false and a null ratiosTextOnly; for veo3 it is false, which gives
    // false, true and the two text sizes.
    OrderedJson expected = {{"id", r.id},
                            {"name", r.name},
                            {"creditsPerSec", r.credits},
                            {"requiresImage", r.imageOnly},
                            {"supportsTextOnly", !r.imageOnly},
                            {"ratios", sizes},
                            {"ratiosTextOnly", r.imageOnly ? OrderedJson(nullptr) : textOnly},
                            {"maxDuration", 10}};
    EXPECT_EQ((*models)[i], expected) << r.id;
    // The serialized text must match as well, so a member that moves to another place fails here
    // under the id of its model.
    EXPECT_EQ(dumpJson((*models)[i]), dumpJson(expected)) << "key order of " << r.id;
  }
}

TEST(RunwayCatalogue, TheImageModelsAreExactlyTheThreeInOrder) {
  RunwayFixture f;
  auto models = f.call("GetAvailableImageModels", Json::array());
  ASSERT_TRUE(models) << models.error().message;
  const OrderedJson sizes = {"1024:1024", "1080:1080", "1168:880", "1360:768", "1440:1080", "1080:1440",
                             "1808:768",  "1920:1080", "1080:1920", "2112:912", "1280:720",  "720:1280",
                             "720:720",   "960:720",   "720:960",   "1680:720"};
  OrderedJson expected = OrderedJson::array(
      {{{"id", "gen4_image"}, {"name", "Gen-4 Image"}, {"creditsPerGen", 8}, {"ratios", sizes}},
       {{"id", "gen4_image_turbo"}, {"name", "Gen-4 Image Turbo"}, {"creditsPerGen", 2}, {"ratios", sizes}},
       {{"id", "gemini_2.5_flash"}, {"name", "Gemini 2.5 Flash (via Runway)"}, {"creditsPerGen", 4}, {"ratios", sizes}}});
  // One comparison of the whole text fixes the order of the models, of their members and of the
  // sixteen ratios.
  EXPECT_EQ(dumpJson(*models), dumpJson(expected));
}

// creditBalance counts only when it is above zero. With 0 and 250 the answer is 250, with 40 and
// 250 it is 40, and with -3 and 0 it falls through to 0. A missing member is no error, so an empty
// object gives 0.
TEST(RunwayAccount, TheBalanceIsCreditBalanceWhenPositiveElseCredits) {
  struct Case {
    Json answer;
    long long balance;
  } cases[] = {
      {{{"creditBalance", 0}, {"credits", 250}}, 250},
      {{{"creditBalance", 40}, {"credits", 250}}, 40},
      {{{"creditBalance", -3}, {"credits", 0}}, 0},
      {{{"credits", 7}}, 7},
      {Json::object(), 0},
  };
  for (const auto& c : cases) {
    RunwayFixture f;
    f.fake().script("organization", {Reply::json(c.answer)});
    auto balance = f.service().GetCreditBalance();
    ASSERT_TRUE(balance) << balance.error().message;
    EXPECT_EQ(*balance, c.balance) << c.answer.dump();
  }
}

TEST(RunwayAccount, ABalanceThatCannotBeHadSaysWhy) {
  struct Case {
    Reply reply;
    std::string error;
  } cases[] = {
      {Reply{.body = "{not json"}, "failed to parse response: "},
      {Reply::json({{"creditBalance", "lots"}}), "failed to parse response: member \"creditBalance\" is string, not an integer"},
      {Reply::json({{"credits", 2.5}}), "failed to parse response: member \"credits\" is number, not an integer"},
      {Reply{.status = 500, .body = "down"}, "API error (500): down"},
  };
  for (const auto& c : cases) {
    RunwayFixture f;
    f.fake().script("organization", {c.reply});
    auto balance = f.service().GetCreditBalance();
    ASSERT_FALSE(balance);
    // Only the start is compared, since the parser's own words follow the prefix in the first
    // case.
    EXPECT_TRUE(balance.error().message.starts_with(c.error)) << balance.error().message;
  }
  // An empty key in the options leaves the secret store without one. The empty request log then
  // proves that the call gives up before it reaches the network.
  RunwayFixture keyless({.key = ""});
  auto none = keyless.service().GetCreditBalance();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "Runway API key not configured — set it in AI Generate → API Keys");
  EXPECT_TRUE(keyless.fake().requests().empty());

  // Nothing is expected to listen on port 1, so the connection itself fails. The address has to be
  // a loopback one, because a plain http base on another host is refused earlier with a different
  // message.
  RunwayFixture nowhere({.base = "http://127.0.0.1:1/v1"});
  auto unreachable = nowhere.service().GetCreditBalance();
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().message.starts_with("failed to query organization: ")) << unreachable.error().message;
}

TEST(RunwayAccount, TheKeyCheckAnswersTrueFalseOrAnError) {
  struct Case {
    std::optional<Reply> reply;  // none: the fake's own check of the key
    std::string key;
    // The outcome has three forms: true for an accepted key, false for one refused with 401 or
    // 403, and an error for a status that says nothing about the key, such as 500 or 429.
    Result<bool> expected;
  } cases[] = {
      {std::nullopt, "fake-runway-key", true},
      {std::nullopt, "another-key", false},
      {Reply::json({{"error", "forbidden"}}, 403), "fake-runway-key", false},
      {Reply::json({{"error", ""}}, 401), "fake-runway-key", false},
      {Reply{.status = 500, .body = "oops"}, "fake-runway-key", fail("unexpected status 500")},
      {Reply::json({{"error", "slow"}}, 429), "fake-runway-key", fail("unexpected status 429")},
  };
  for (const auto& c : cases) {
    // No key is stored, so the bearer header checked below can only have come from the argument.
    RunwayFixture f({.key = ""});
    if (c.reply) f.fake().script("organization", {*c.reply});
    auto valid = f.service().ValidateAPIKey(c.key);
    // Both sides must agree on value or error before either is dereferenced below.
    ASSERT_EQ(valid.has_value(), c.expected.has_value()) << c.key;
    if (valid) EXPECT_EQ(*valid, *c.expected);
    else EXPECT_EQ(valid.error().message, c.expected.error().message);
    // One request for each case, the 500 and the 429 included, means the check does not retry.
    ASSERT_EQ(f.fake().requests("organization").size(), 1u);
    EXPECT_EQ(f.fake().requests("organization")[0].header("Authorization"), "Bearer " + c.key);
    // A 429 here stays silent, unlike one during a generation, which sends a progress event.
    EXPECT_TRUE(f.progress().empty());
  }
  RunwayFixture nowhere({.base = "http://127.0.0.1:1/v1"});
  auto unreachable = nowhere.service().ValidateAPIKey("k");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().message.starts_with("network error: ")) << unreachable.error().message;
}

TEST(RunwayAccount, EveryApiRequestCarriesTheBearerKeyAndVersionAndJsonTypeOnlyWithABody) {
  RunwayFixture f;
  ASSERT_TRUE(f.service().GetCreditBalance());
  auto image = f.service().GenerateImage({.promptText = "a fox"});
  ASSERT_TRUE(image) << image.error().message;
  auto requests = f.fake().requests();
  ASSERT_GE(requests.size(), 4u);  // organisation, task, at least one poll, the result
  size_t api = 0;
  for (const auto& r : requests) {
    // The result address gets neither the key nor the version header, although the fake serves it
    // from the same host as the API.
    if (r.path.starts_with("/_result/")) {
      EXPECT_FALSE(r.has("Authorization"));
      EXPECT_FALSE(r.has("X-Runway-Version"));
      continue;
    }
    ++api;
    EXPECT_EQ(r.header("Authorization"), "Bearer fake-runway-key") << r.path;
    EXPECT_EQ(r.header("X-Runway-Version"), "2024-11-06") << r.path;
    EXPECT_EQ(r.header("Content-Type"), r.method == "POST" ? "application/json" : "") << r.path;
    // The line above cannot tell a missing header from an empty one, so its presence is checked
    // separately.
    EXPECT_EQ(r.has("Content-Type"), r.method == "POST") << r.path;
  }
  // Guards against a loop that skipped everything: the balance, the submission and at least one
  // poll must have been counted.
  EXPECT_GE(api, 3u);
}

// The mapping needs no service or server. A specific message depends on a non-empty string in
// "error"; otherwise the raw body is quoted after "HTTP" and the status. That is why the 429 whose
// error is the number 42 is not marked as rate limited.
TEST(RunwayErrors, TheErrorAnswerMapsByStatus) {
  struct Case {
    long status;
    std::string body;
    std::string message;
    bool rateLimited;
  } cases[] = {
      {401, R"({"error":"bad key"})", "invalid API key — update it in AI Generate → API Keys", false},
      {401, R"({"error":""})", R"(API error (HTTP 401): {"error":""})", false},
      {403, R"({"error":"no access","code":"x"})", "forbidden: no access", false},
      {422, R"({"error":"ratio"})", "invalid request: ratio", false},
      {429, R"({"error":"slow down"})", "rate limited: slow down", true},
      {400, R"({"error":"bad"})", "API error (400): bad", false},
      {404, R"({"error":"Task not found"})", "API error (404): Task not found", false},
      {502, "<html>bad gateway</html>", "API error (HTTP 502): <html>bad gateway</html>", false},
      {429, R"({"error":42})", R"(API error (HTTP 429): {"error":42})", false},
  };
  for (const auto& c : cases) {
    auto mapped = runway::mapRunwayError(c.status, c.body);
    EXPECT_EQ(mapped.message, c.message) << c.status << " " << c.body;
    EXPECT_EQ(mapped.rateLimited, c.rateLimited) << c.status << " " << c.body;
  }
}

TEST(RunwayErrors, ARateLimitTellsThePageBeforeTheCallFails) {
  RunwayFixture f;
  f.fake().script("text_to_image", {Reply::json({{"error", "Too many requests"}}, 429)});
  auto image = f.service().GenerateImage({.promptText = "a fox"});
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().message, "rate limited: Too many requests");
  auto progress = f.progress();
  ASSERT_FALSE(progress.empty());
  // The last event has done set, so the page hears that the generation is over as well as why.
  EXPECT_EQ(progress.back(), test::progressEvent("Rate limited — please wait", 0, true));
  EXPECT_TRUE(f.storedFiles().empty());
}

TEST(RunwayCancel, CancellingWhileIdleSendsNothing) {
  RunwayFixture f;
  // An idle cancel succeeds both directly and through the method table, and shutting down an idle
  // service is just as quiet: no request and no event.
  EXPECT_TRUE(f.service().CancelGeneration("studio"));
  EXPECT_TRUE(f.call("CancelGeneration", Json::array({"studio"})));
  f.service().shutdown();
  EXPECT_TRUE(f.fake().requests().empty());
  EXPECT_TRUE(f.sink().all().empty());
  // Nor after a generation has ended: its task is no longer the running one.
  ASSERT_TRUE(f.service().GenerateImage({.promptText = "a fox", .job = "studio"}));
  // Counted after the generation, so the comparison below covers the cancel alone. The job name is
  // the same in both calls, which rules out a mismatch of names as the reason nothing was sent.
  size_t before = f.fake().requests().size();
  EXPECT_TRUE(f.service().CancelGeneration("studio"));
  EXPECT_EQ(f.fake().requests().size(), before);
  EXPECT_TRUE(f.fake().requests("cancel").empty());
}

TEST(RunwayKey, APlainHttpBaseOnAnotherMachineIsRefusedBeforeAnythingIsSent) {
  // This base bypasses the fake, so the refusal can be seen only in the error. Both ways a key can
  // arrive are tried: the stored one through a generation and a candidate through the key check.
  RunwayFixture f({.base = "http://example.com/v1"});
  auto image = f.service().GenerateImage({.promptText = "a fox"});
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().message,
            "refusing to send the Runway API key over plain http to example.com: use https, or a loopback address");
  auto valid = f.service().ValidateAPIKey("k");
  ASSERT_FALSE(valid);
  EXPECT_TRUE(valid.error().message.starts_with("refusing to send the Runway API key")) << valid.error().message;
}

}  // namespace
}  // namespace kx
