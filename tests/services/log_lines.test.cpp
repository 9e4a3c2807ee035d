// Values from the page or a server that carry line feeds and other control characters:
// each log line stays one line with its timestamp in front, and an operation name that
// is not a plain path is refused before it is polled or logged.

#include <gtest/gtest.h>

#include <functional>

#include "provider_case.h"

namespace kx {
namespace {

using fakeapi::Reply;
using test::ProviderCase;

constexpr const char* kForged = "\n[Forged] line\r[Forged] return\x1b[2J";

// "YYYY/MM/DD HH:MM:SS " (log::timestampPrefix).
bool startsWithTimestamp(std::string_view line) {
  constexpr std::string_view shape = "dddd/dd/dd dd:dd:dd ";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
  }
  return true;
}

TEST(LogLines, AnOutsideValueNeverStartsALineOfItsOwn) {
  struct Case {
    const char* name;
    std::function<void(ProviderCase&)> arrange;
    std::string service;
    std::string method;
    Json args;
    std::string error;  // the start of the call's error, or "" when the call may end either way
  };
  auto accepted = [](const char* route) {
    return [route](ProviderCase& p) { p.runway().fake().script(route, {Reply::json({{"id", "task-77"}})}); };
  };
  auto operationNamed = [](std::string name) {
    return [name](ProviderCase& p) { p.google().fake().script("predictLongRunning", {Reply::json({{"name", name}})}); };
  };
  const std::string refusedName = "the service returned an operation name that is not a plain path";
  const Case cases[] = {
      {"Omni aspect ratio", nullptr, "GenAIService", "GenerateOmniVideo",
       Json::array({{{"prompt", "a dancer"}, {"aspectRatio", std::string("9:16") + kForged}}}), ""},
      {"Runway image model", accepted("text_to_image"), "RunwayService", "GenerateImage",
       Json::array({{{"model", std::string("gen4_image") + kForged}, {"promptText", "p"}}}), ""},
      {"Runway video model", accepted("text_to_video"), "RunwayService", "GenerateVideo",
       Json::array({{{"model", std::string("gen4.5") + kForged}, {"promptText", "p"}}}), ""},
      {"Veo operation name", operationNamed(std::string("models/veo/operations/a") + kForged), "GenAIService",
       "GenerateVideoFromText", Json::array({"waves", Json::object()}), refusedName},
      {"Veo operation name that climbs", operationNamed("models/../../files/secret"), "GenAIService",
       "GenerateVideoFromText", Json::array({"waves", Json::object()}), refusedName},
      {"Omni operation name", operationNamed(std::string("models/omni/operations/a") + kForged), "GenAIService",
       "GenerateOmniVideo", Json::array({{{"prompt", "a dancer"}}}), refusedName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CapturedStderr captured;
    {
      ProviderCase p;
      if (c.arrange) c.arrange(p);
      auto outcome = p.call(c.service, c.method, c.args);
      if (!c.error.empty()) {
        ASSERT_FALSE(outcome);
        EXPECT_TRUE(outcome.error().message.starts_with(c.error)) << outcome.error().message;
        EXPECT_EQ(p.google().fake().requests("operation").size(), 0u);
      }
    }
    std::string log = captured.finish();
    // The value itself is there, escaped: the line that carries it was written.
    if (c.error.empty()) {
      EXPECT_NE(log.find("\\n[Forged] line\\r[Forged] return\\x1b[2J"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    for (size_t start = 0; start < log.size();) {
      size_t end = log.find('\n', start);
      std::string_view line = std::string_view(log).substr(start, end - start);
      EXPECT_TRUE(startsWithTimestamp(line)) << line;
      start = end == std::string::npos ? log.size() : end + 1;
    }
  }
}

}  // namespace
}  // namespace kx
