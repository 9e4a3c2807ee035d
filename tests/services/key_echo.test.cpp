// A server that quotes the key it was sent, on every error path of both providers: the key
// must reach no reply, event, log line or file, and the quoted text must arrive with the
// key cut out of it (so each path really carried the echo).

#include <gtest/gtest.h>

#include <functional>

#include "core/bridge.h"
#include "fakeapi/google_images.h"
#include "provider_case.h"
#include "services/runway/media.h"
#include "support/file_io.h"

namespace kx {
namespace {

using fakeapi::Reply;
using test::ProviderCase;

constexpr const char* kGoogleEcho = "AIzaSyKADRILUXechoCanary0123456789abcde";
constexpr const char* kRunwayEcho = "key_RUNWAYechoCanary0123456789abcdef0123";

Reply googleEcho() {
  return Reply::error(400, std::string("API key ") + kGoogleEcho + " not valid. Please pass a valid API key.",
                      "INVALID_ARGUMENT");
}
Reply runwayEcho(int status) {
  return Reply::json({{"error", std::string("bad header Authorization: Bearer ") + kRunwayEcho}}, status);
}

TEST(KeyEcho, AnEchoedKeyIsCutOutOnEveryErrorPathOfBothProviders) {
  struct Case {
    const char* name;
    std::function<void(ProviderCase&)> arrange;
    std::string service;
    std::string method;
    std::function<Json(ProviderCase&)> args;
  };
  auto source = [](ProviderCase& p) { return p.google().writeInput("source.png", fakeapi::GoogleImages::png()); };
  const Case cases[] = {
      {"image", [](ProviderCase& p) { p.google().fake().script("predict", {googleEcho()}); }, "GenAIService",
       "GenerateImage", [](ProviderCase&) { return Json::array({"a fox", {{"model", "imagen-4.0-generate-001"}}}); }},
      {"edit", [](ProviderCase& p) { p.google().fake().script("generateContent", {googleEcho()}); }, "GenAIService",
       "EditImage", [&](ProviderCase& p) { return Json::array({source(p), "bluer", "", Json::object()}); }},
      {"variation", [](ProviderCase& p) { p.google().fake().script("generateContent", {googleEcho()}); },
       "GenAIService", "GenerateImageVariation",
       [&](ProviderCase& p) { return Json::array({source(p), "", Json::object()}); }},
      {"Veo submit", [](ProviderCase& p) { p.google().fake().script("predictLongRunning", {googleEcho()}); },
       "GenAIService", "GenerateVideoFromText", [](ProviderCase&) { return Json::array({"waves", Json::object()}); }},
      {"Veo poll", [](ProviderCase& p) { p.google().fake().script("operation", {googleEcho()}); }, "GenAIService",
       "GenerateVideoFromText", [](ProviderCase&) { return Json::array({"waves", Json::object()}); }},
      {"Veo failed operation",
       [](ProviderCase& p) {
         p.google().fake().veo().setScript({.errorCode = 3, .errorMessage = std::string("key ") + kGoogleEcho + " has no quota"});
       },
       "GenAIService", "GenerateVideoFromText", [](ProviderCase&) { return Json::array({"waves", Json::object()}); }},
      {"Omni submit", [](ProviderCase& p) { p.google().fake().script("predictLongRunning", {googleEcho()}); },
       "GenAIService", "GenerateOmniVideo", [](ProviderCase&) { return Json::array({{{"prompt", "a dancer"}}}); }},
      {"Omni poll", [](ProviderCase& p) { p.google().fake().script("operation", {googleEcho()}); }, "GenAIService",
       "GenerateOmniVideo", [](ProviderCase&) { return Json::array({{{"prompt", "a dancer"}}}); }},
      {"Runway submit", [](ProviderCase& p) { p.runway().fake().script("text_to_image", {runwayEcho(400)}); },
       "RunwayService", "GenerateImage", [](ProviderCase&) { return Json::array({{{"promptText", "p"}}}); }},
      {"Runway poll", [](ProviderCase& p) { p.runway().fake().script("task", {runwayEcho(404)}); }, "RunwayService",
       "GenerateVideo", [](ProviderCase&) { return Json::array({{{"promptText", "p"}}}); }},
      {"Runway failed task",
       [](ProviderCase& p) { p.runway().runway().setScript({.failure = std::string("rejected Bearer ") + kRunwayEcho}); },
       "RunwayService", "GenerateVideo", [](ProviderCase&) { return Json::array({{{"promptText", "p"}}}); }},
      {"Runway upload", [](ProviderCase& p) { p.runway().fake().script("uploads", {runwayEcho(400)}); },
       "RunwayService", "GenerateVideoRefinement",
       [](ProviderCase& p) {
         std::string video = p.runway().writeInput("clip.mp4", std::string(runway::kVideoInlineLimit, 'k'));
         return Json::array({{{"videoPath", video}, {"promptText", "p"}}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = c.service == "RunwayService" ? kRunwayEcho : kGoogleEcho;
    test::CapturedStderr log;
    ProviderCase p({.key = kGoogleEcho}, {.key = kRunwayEcho});
    c.arrange(p);
    auto outcome = p.call(c.service, c.method, c.args(p));
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().message.find("[key removed]"), std::string::npos) << outcome.error().message;
    EXPECT_EQ(outcome.error().message.find(key), std::string::npos) << outcome.error().message;
    EXPECT_EQ(dumpJson(replyMessage(1, outcome)).find(key), std::string::npos);
    auto events = p.events();
    EXPECT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(dumpJson(e.payload).find(key), std::string::npos) << e.name;
    for (const auto& file : p.files()) EXPECT_EQ(test::readAll(file).find(key), std::string::npos) << file;
    std::string lines = log.finish();
    EXPECT_EQ(lines.find(key), std::string::npos) << lines;
  }
}

}  // namespace
}  // namespace kx
