// What every Google call shares: the error mapping, where the key may go, the cancel slot,
// the JSON request's failures, and the streamed download.

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "fixture.h"
#include "core/address.h"
#include "services/genai/api_error.h"
#include "support/file_io.h"

namespace kx {
namespace {

using fakeapi::Reply;
using test::GenAIFixture;

// Builds an error body in the shape the Google API sends, with code, message and status nested
// under "error", so the mapping has JSON to parse.
std::string apiError(int code, const std::string& message, const std::string& status) {
  return Json{{"error", {{"code", code}, {"message", message}, {"status", status}}}}.dump();
}

// The result depends on both the HTTP status and the body. A 400 is split by its status word:
// INVALID_ARGUMENT keeps that code, while FAILED_PRECONDITION becomes BAD_REQUEST. A body that
// yields no message is quoted raw: the 401 with an empty message gets HTTP_401 and not
// UNAUTHORIZED, and the 503 page of 2000 characters is cut to 500 plus the marker.
TEST(GenAIErrorMapping, MapsEachStatusAsThePageExpects) {
  const std::string html(2000, 'h');
  // The eventMessage goes to the page and error is what the failed call returns, so one answer is
  // checked in both wordings.
  struct Case {
    long status;
    std::string body;
    std::string code;
    std::string eventMessage;
    std::string error;
  } cases[] = {
      {400, apiError(400, "bad aspect", "INVALID_ARGUMENT"), "INVALID_ARGUMENT", "bad aspect",
       "invalid request: bad aspect"},
      {400, apiError(400, "odd", "FAILED_PRECONDITION"), "BAD_REQUEST", "odd", "bad request: odd"},
      {401, apiError(401, "", "UNAUTHENTICATED"), "HTTP_401", "Unexpected error (HTTP 401): " + apiError(401, "", "UNAUTHENTICATED"),
       "API error (HTTP 401): " + apiError(401, "", "UNAUTHENTICATED")},
      {401, apiError(401, "key expired", "UNAUTHENTICATED"), "UNAUTHORIZED", "Invalid API key — update it in AI Generate → API Keys",
       "unauthorized: key expired"},
      {403, apiError(403, "denied", "PERMISSION_DENIED"), "FORBIDDEN",
       "API key does not have access — check your key at https://aistudio.google.com/apikey", "forbidden: denied"},
      {404, apiError(404, "no such model", "NOT_FOUND"), "NOT_FOUND",
       "Model not available: no such model. The model may not have rolled out to your project yet.",
       "model not available (HTTP 404): no such model — the requested model may not yet be exposed via the public "
       "Gemini API"},
      {429, apiError(429, "quota", "RESOURCE_EXHAUSTED"), "RATE_LIMITED", "Rate limited — please wait and try again",
       "rate limited: quota"},
      {500, apiError(500, "internal", "INTERNAL"), "HTTP_500", "internal", "API error (500, INTERNAL): internal"},
      {503, html, "HTTP_503", "Unexpected error (HTTP 503): " + std::string(500, 'h') + "...(truncated)",
       "API error (HTTP 503): " + std::string(500, 'h') + "...(truncated)"},
      {502, "", "HTTP_502", "Unexpected error (HTTP 502): ", "API error (HTTP 502): "},
  };
  for (const auto& c : cases) {
    auto mapped = genai::mapAPIError(c.status, c.body);
    EXPECT_EQ(mapped.code, c.code) << c.status << " " << c.body.substr(0, 80);
    EXPECT_EQ(mapped.eventMessage, c.eventMessage) << c.status;
    EXPECT_EQ(mapped.error, c.error) << c.status;
  }
}

// The limit counts the kept characters and not the marker, so 500 pass unchanged, while 501 come
// back as 500 plus the marker, longer than they went in. The default is 500, and a caller may pass
// another limit.
TEST(GenAIErrorMapping, ShortensOnlyPastTheLimit) {
  EXPECT_EQ(genai::shortenBody(std::string(500, 'x')), std::string(500, 'x'));
  EXPECT_EQ(genai::shortenBody(std::string(501, 'x')), std::string(500, 'x') + "...(truncated)");
  EXPECT_EQ(genai::shortenBody(std::string(400, 'x'), 300), std::string(300, 'x') + "...(truncated)");
}

TEST(GenAIKeyRules, PlainHttpOnlyToLoopback) {
  struct Case {
    std::string base;
    bool allowed;
  } cases[] = {
      {"https://generativelanguage.googleapis.com/v1beta", true},
      {"http://127.0.0.1:4000/v1beta", true},
      {"http://localhost:4000/v1beta", true},
      {"http://[::1]:4000/v1beta", true},
      {"http://example.com/v1beta", false},
      {"http://10.0.0.5:8080/v1beta", false},
      {"ftp://example.com/v1beta", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(checkKeyBase(c.base, "Google").has_value(), c.allowed) << c.base;
  auto refused = checkKeyBase("http://example.com/v1beta", "Google");
  EXPECT_EQ(refused.error().message,
            "refusing to send the Google API key over plain http to example.com: use https, or a loopback address");
}

TEST(GenAIKeyRules, ADownloadGetsTheKeyOnlyOnTheBasesOwnHost) {
  const std::string base = "https://generativelanguage.googleapis.com/v1beta";
  struct Case {
    std::string address;
    bool key;
  } cases[] = {
      {"https://generativelanguage.googleapis.com/v1beta/files/a:download?alt=media", true},
      {"https://GenerativeLanguage.googleapis.com:443/x", true},
      {"https://storage.googleapis.com/bucket/a.mp4", false},
      {"https://evil.generativelanguage.googleapis.com/x", false},
      {"https://generativelanguage.googleapis.com.evil.com/x", false},
      {"http://generativelanguage.googleapis.com/x", false},
      {"https://generativelanguage.googleapis.com:8443/x", false},
      {"https://user@evil.com/x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(keyMayGoTo(base, c.address), c.key) << c.address;
}

TEST(GenAIService, ANonSecureRemoteBaseIsRefusedBeforeAnythingIsSent) {
  GenAIFixture f({.base = "http://example.com/v1beta"});
  auto result = f.service().GenerateImage("a fox", {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "refusing to send the Google API key over plain http to example.com: use https, or a loopback address");
}

TEST(GenAIService, NoKeyFailsBeforeAnyRequestOrEvent) {
  GenAIFixture f({.key = ""});
  // Both kinds of generation must stop at the missing key. The empty request list and the empty
  // sink show that this check comes ahead of the first progress event as well.
  auto image = f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001"});
  auto video = f.service().GenerateVideoFromText("waves", {});
  ASSERT_FALSE(image);
  ASSERT_FALSE(video);
  EXPECT_EQ(image.error().message, "Google API key not configured — set it in AI Generate → API Keys");
  EXPECT_EQ(video.error().message, "Google API key not configured — set it in AI Generate → API Keys");
  EXPECT_TRUE(f.fake().requests().empty());
  EXPECT_TRUE(f.sink().all().empty());
}

TEST(GenAIService, AnApiErrorSendsTheEventBeforeTheCallFails) {
  GenAIFixture f;
  f.fake().script("predict", {Reply::error(400, "aspect ratio not supported", "INVALID_ARGUMENT")});
  auto result = f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "invalid request: aspect ratio not supported");
  auto errors = f.sink().named("genai:error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].payload, OrderedJson({{"message", "aspect ratio not supported"}, {"code", "INVALID_ARGUMENT"}}));
  // Progress may be reported before the failure, but none of it may say done, or the page would be
  // told of success and error for one call.
  for (const auto& e : f.sink().named("genai:progress")) EXPECT_FALSE(e.payload["done"].get<bool>());
}

TEST(GenAIService, CancelWithNothingRunningDoesNothing) {
  GenAIFixture f;
  // Cancelling a name with no call behind it succeeds, and nothing is kept that would stop the
  // generation started next.
  EXPECT_TRUE(f.service().CancelGeneration("studio"));
  auto result = f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001"});
  EXPECT_TRUE(result) << result.error().message;
}

TEST(GenAIService, CancelEndsAPendingRequestAtOnce) {
  GenAIFixture f;
  // The fake leaves this request unanswered, so a call that ends within the 5 seconds checked
  // below was ended by the cancel.
  f.fake().script("predict", {Reply{.hang = true}});
  // Cancels from a second thread, since GenerateImage blocks this one. It waits until the fake has
  // seen the request, so the cancel meets a call in flight and not one that has yet to start.
  std::thread cancel([&] {
    while (f.fake().requests("predict").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)f.service().CancelGeneration("studio");
  });
  auto started = std::chrono::steady_clock::now();
  auto result = f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001", .job = "studio"});
  // Joined before the first ASSERT, because an early return with a joinable std::thread would end
  // the process.
  cancel.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "image generation cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(f.storedFiles().empty());
}

TEST(GenAIService, ATooLargeAnswerFailsClearly) {
  GenAIFixture f({.maxJsonAnswer = 4096});
  // The 8000 characters of image data alone exceed the 4096 bytes allowed, so the call fails while
  // reading the response.
  f.fake().script("predict", {Reply::json({{"predictions", {{{"bytesBase64Encoded", std::string(8000, 'A')}}}}})});
  auto result = f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001"});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("failed to read response: answer of ")) << result.error().message;
  EXPECT_NE(result.error().message.find("larger than the 4096 bytes allowed"), std::string::npos);
  // The next call works.
  auto next = f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001"});
  EXPECT_TRUE(next) << next.error().message;
}

TEST(GenAIService, TheKeyTravelsOnlyInTheHeader) {
  GenAIFixture f;
  ASSERT_TRUE(f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001"}));
  ASSERT_TRUE(f.service().GenerateImage("a fox", {}));
  ASSERT_TRUE(f.service().GenerateVideoFromText("waves", {}));
  auto requests = f.fake().requests();
  // Three calls must have made at least four requests, so the loop also covers those a call sends
  // after its first.
  ASSERT_GE(requests.size(), 4u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.headerKey, "fake-google-key") << r.path;
    EXPECT_TRUE(r.queryKey.empty()) << r.path << "?" << r.query;
    EXPECT_EQ(r.query.find("key="), std::string::npos) << r.query;
  }
}

// The AI studio and a refine panel generate on one provider at once: each Cancel stops its
// own call only, each event names whose it is, and a second start under a running name is
// refused rather than taking it over.
TEST(GenAIService, TwoGenerationsOnOneProviderCancelIndependently) {
  GenAIFixture f;
  f.fake().script("predict", {Reply{.hang = true}, Reply{.hang = true}});
  auto start = [&](const char* job) {
    // The job is captured by value, because the parameter may be gone by the time the new thread
    // reads it.
    return std::async(std::launch::async, [&f, job]() {
      return f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001", .job = job});
    });
  };
  auto studio = start("studio");
  auto refine = start("refine");
  while (f.fake().requests("predict").size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // Both requests are known to be in flight by now, so the name studio is taken. The code is
  // unavailable rather than cancelled, which lets a caller tell a refusal from a stopped call.
  auto busy = f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001", .job = "studio"});
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message, "job studio is already running");
  EXPECT_EQ(busy.error().code, ErrorCode::unavailable);

  EXPECT_TRUE(f.service().CancelGeneration("refine"));
  auto refined = refine.get();
  ASSERT_FALSE(refined);
  EXPECT_EQ(refined.error().code, ErrorCode::cancelled);
  // A timeout is the wanted result: after another 300 ms the studio's call is still waiting for
  // its answer.
  EXPECT_EQ(studio.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "the studio's call stopped too";

  EXPECT_TRUE(f.service().CancelGeneration("studio"));
  auto generated = studio.get();
  ASSERT_FALSE(generated);
  EXPECT_EQ(generated.error().code, ErrorCode::cancelled);

  std::set<std::string> jobs;
  // An event without a job would add an empty string to the set and fail the comparison, so
  // unlabelled progress is caught too.
  for (const auto& e : f.sink().named("genai:progress")) jobs.insert(e.payload.value("job", ""));
  EXPECT_EQ(jobs, (std::set<std::string>{"studio", "refine"}));
}

}  // namespace
}  // namespace kx
