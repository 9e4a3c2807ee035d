// The fake Google API checks what the real one would and answers as scripted; the service
// tests lean on both, so both are pinned here.

#include "fakeapi/fake_api.h"

#include <gtest/gtest.h>

#include "core/http_client.h"
#include "fakeapi/google_images.h"
#include "fakeapi/google_veo.h"

namespace kx {
namespace {

using fakeapi::FakeApi;
using fakeapi::Json;
using fakeapi::Reply;
using fakeapi::VeoScript;

// Gives each test its own running fake, so scripts and recorded requests do not carry over. The
// helpers send through a client made for that one call and return the raw result, leaving status
// and body to the test.
class FakeApiTest : public ::testing::Test {
 protected:
  FakeApiTest() { fake.start(); }

  // An empty key leaves the header out altogether, which is a different case from a wrong key: the
  // fake answers 403 to the first and 400 to the second.
  Result<HttpResponse> post(const std::string& target, const Json& body, const std::string& key = "fake-google-key") {
    HttpRequest request{.method = "POST", .target = target, .body = body.dump()};
    request.headers.push_back({"Content-Type", "application/json"});
    if (!key.empty()) request.headers.push_back({"x-goog-api-key", key});
    return client().fetch(request);
  }
  Result<HttpResponse> get(const std::string& target, const std::string& key = "fake-google-key") {
    HttpRequest request{.target = target};
    if (!key.empty()) request.headers.push_back({"x-goog-api-key", key});
    return client().fetch(request);
  }
  HttpClient client() { return HttpClient(fake.base()); }

  FakeApi fake;
};

// The braces matter to the JSON library: a list of name and value pairs becomes an object, and one
// more pair of braces around it makes an array. So "instances" is an array holding one object. The
// count goes in as given, so that tests can also send numbers out of range.
Json imagenBody(int count) {
  return {{"instances", {{{"prompt", "a fox"}}}},
          {"parameters", {{"sampleCount", count}, {"aspectRatio", "1:1"}, {"personGeneration", "allow_adult"}}}};
}

TEST_F(FakeApiTest, AsksForTheKeyInTheHeaderOrTheQuery) {
  struct Case {
    std::string target;
    std::string headerKey;
    int status;
  } cases[] = {
      {"/models/imagen-4.0-generate-001:predict", "fake-google-key", 200},
      {"/models/imagen-4.0-generate-001:predict?key=fake-google-key", "", 200},
      {"/models/imagen-4.0-generate-001:predict", "", 403},
      {"/models/imagen-4.0-generate-001:predict", "wrong", 400},
  };
  for (const auto& c : cases) {
    auto answer = post(c.target, imagenBody(1), c.headerKey);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->head.status, c.status) << c.target << " " << c.headerKey;
  }
  // Refused requests are recorded as well, in the order they arrived, so all four cases are here
  // and index 1 is the one that carried its key in the query.
  auto recorded = fake.requests("predict");
  ASSERT_EQ(recorded.size(), 4u);
  EXPECT_EQ(recorded[1].queryKey, "fake-google-key");
  EXPECT_EQ(recorded[0].headerKey, "fake-google-key");
}

// Each refusal has a near neighbour that passes, which shows what is being checked. An image count
// of 2 is accepted while 0 and 5 are refused. The same generateContent text passes with
// responseModalities and fails with sampleCount, a parameter of the other image route. The inline
// picture fails on data that is not Base64, and a video of 12 seconds is refused where empty
// parameters are accepted.
TEST_F(FakeApiTest, ChecksBodiesAsTheServiceWould) {
  struct Case {
    std::string target;
    Json body;
    int status;
  } cases[] = {
      {"/models/imagen-4.0-generate-001:predict", imagenBody(2), 200},
      {"/models/imagen-4.0-generate-001:predict", imagenBody(0), 400},
      {"/models/imagen-4.0-generate-001:predict", imagenBody(5), 400},
      {"/models/imagen-4.0-generate-001:predict", {{"instances", Json::array()}}, 400},
      {"/models/nonexistent-model:predict", imagenBody(1), 404},
      {"/models/gemini-3.1-flash-image:generateContent",
       {{"contents", {{{"role", "user"}, {"parts", {{{"text", "hi"}}}}}}}, {"generationConfig", {{"sampleCount", 1}}}},
       400},
      {"/models/gemini-3.1-flash-image:generateContent",
       {{"contents", {{{"role", "user"}, {"parts", {{{"inlineData", {{"mimeType", "image/png"}, {"data", "***"}}}}}}}}}},
       400},
      {"/models/gemini-3.1-flash-image:generateContent",
       {{"contents", {{{"role", "user"}, {"parts", {{{"text", "hi"}}}}}}},
        {"generationConfig", {{"responseModalities", {"IMAGE"}}}}},
       200},
      {"/models/veo-3.1-generate-preview:predictLongRunning",
       {{"instances", {{{"prompt", "waves"}}}}, {"parameters", {{"durationSeconds", 12}}}},
       400},
      {"/models/veo-3.1-generate-preview:predictLongRunning",
       {{"instances", {{{"prompt", "waves"}}}}, {"parameters", Json::object()}},
       200},
  };
  for (const auto& c : cases) {
    auto answer = post(c.target, c.body);
    ASSERT_TRUE(answer) << answer.error().message;
    // The fake's own answer is printed on a mismatch, since it is the quickest way to see which
    // check spoke.
    EXPECT_EQ(answer->head.status, c.status) << c.target << " " << c.body.dump() << " -> " << answer->body;
  }
  auto predicted = Json::parse(post("/models/imagen-4.0-fast-generate-001:predict", imagenBody(3))->body);
  // A count of 3 must give three predictions, each an entry of its own in the array.
  EXPECT_EQ(predicted["predictions"].size(), 3u);
  EXPECT_EQ(predicted["predictions"][0]["bytesBase64Encoded"], fakeapi::GoogleImages::pngBase64());
}

TEST_F(FakeApiTest, ScriptedRepliesComeFirstInOrder) {
  // Scripted replies are queued by route and used up one by one: the first call gets the 429, the
  // second the text that is not JSON, and the third finds the queue empty and is answered in the
  // normal way.
  fake.script("predict", {Reply::error(429, "Resource exhausted", "RESOURCE_EXHAUSTED"),
                          Reply{.status = 200, .body = "not json at all"}});
  EXPECT_EQ(post("/models/imagen-4.0-generate-001:predict", imagenBody(1))->head.status, 429);
  EXPECT_EQ(post("/models/imagen-4.0-generate-001:predict", imagenBody(1))->body, "not json at all");
  EXPECT_EQ(post("/models/imagen-4.0-generate-001:predict", imagenBody(1))->head.status, 200);
}

TEST_F(FakeApiTest, VeoOperationFailsPollsThenFinishesWithTheScriptedDelivery) {
  // With this script the first poll answers 503, the second says the work is not done, and the
  // third carries the result. The order of the get calls below is therefore part of the test, and
  // an extra poll would shift what each of them sees.
  fake.veo().setScript(VeoScript{.pollsUntilDone = 2, .failingPolls = {503},
                                 .delivery = VeoScript::Delivery::Address, .videoBytes = 100000});
  auto submitted = post("/models/veo-3.1-generate-preview:predictLongRunning", {{"instances", {{{"prompt", "x"}}}}});
  std::string name = Json::parse(submitted->body)["name"];
  EXPECT_TRUE(name.starts_with("models/veo-3.1-generate-preview/operations/"));
  EXPECT_EQ(get("/" + name)->head.status, 503);
  // value() with a default also accepts an answer that leaves "done" out while the work is
  // running.
  EXPECT_FALSE(Json::parse(get("/" + name)->body).value("done", false));
  auto done = Json::parse(get("/" + name)->body);
  ASSERT_TRUE(done["done"].get<bool>()) << done.dump();
  std::string uri = done["response"]["generateVideoResponse"]["generatedSamples"][0]["video"]["uri"];
  // The video's address asks for the key too, so a program that follows it with a bare download
  // gets a 403.
  EXPECT_EQ(get(uri, "")->head.status, 403);
  auto video = get(uri);
  ASSERT_TRUE(video);
  // The expected bytes come from the fake's own store, looked up by the id of the last video it
  // made.
  EXPECT_EQ(video->body, fakeapi::Videos::bytes(*fake.videos().find(fake.veo().lastVideo())));
  EXPECT_EQ(video->body.size(), 100000u);
  EXPECT_EQ(get("/models/veo-3.1-generate-preview/operations/unknown")->head.status, 404);
}

TEST_F(FakeApiTest, ABrokenDownloadEndsHalfWay) {
  // The 1 MiB body is announced but cut off on the way. The client has to report an error here,
  // because a short body returned as a success would look like a finished download.
  std::string id = fake.videos().add(1 << 20, /*closeMidBody=*/true);
  auto video = get(fake.fileAddress(id));
  EXPECT_FALSE(video) << "a body cut short must fail the transfer";
}

TEST_F(FakeApiTest, TheProgramsControlEndpointsScriptTheSameFake) {
  // Control requests are addressed from origin() and not base(), and they carry no key.
  auto control = [&](const std::string& path, const Json& body) {
    HttpRequest request{.method = "POST", .target = fake.origin() + path, .body = body.dump()};
    return client().fetch(request);
  };
  ASSERT_EQ(control("/_fake/script", {{"route", "generateContent"},
                                      {"replies", {{{"status", 500}, {"body", "<html>oops</html>"}}}}})->head.status,
            200);
  ASSERT_EQ(control("/_fake/veo", {{"filterReasons", {"A", "B"}}})->head.status, 200);
  auto answer = post("/models/gemini-3.1-flash-image:generateContent",
                     {{"contents", {{{"role", "user"}, {"parts", {{{"text", "hi"}}}}}}}});
  EXPECT_EQ(answer->head.status, 500);
  std::string name = Json::parse(post("/models/veo-3.1-generate-preview:predictLongRunning",
                                      {{"instances", {{{"prompt", "x"}}}}})->body)["name"];
  // The script sent above sets no number of polls, so the first poll is already the finished one.
  auto done = Json::parse(get("/" + name)->body);
  EXPECT_EQ(done["response"]["generateVideoResponse"]["raiMediaFilteredReasons"], Json({"A", "B"}));
  auto listed = client().fetch(HttpRequest{.target = fake.origin() + "/_fake/requests"});
  // The three are the generateContent post, the video submission and its poll; the control calls
  // and this listing are not counted.
  EXPECT_EQ(Json::parse(listed->body).size(), 3u);
  ASSERT_TRUE(control("/_fake/reset", Json::object()));
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace kx
