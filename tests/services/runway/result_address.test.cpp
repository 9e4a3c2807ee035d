// Where a finished task's result may be fetched from, and what may be stored of it: only
// https or the API's own origin, and only bytes that are what the stored name says.

#include <gtest/gtest.h>

#include <atomic>

#include "core/address.h"
#include "core/media_signature.h"
#include "fixture.h"
#include "support/local_http_server.h"

namespace kx {
namespace {

using fakeapi::Reply;
using test::RunwayFixture;

TEST(RunwayResultAddress, OnlyHttpsOrTheApisOwnOriginIsFetched) {
  const std::string base = "http://127.0.0.1:4000/v1";
  struct Case {
    std::string address;
    bool allowed;
  } cases[] = {
      {"https://dnznrvs05pmza.cloudfront.net/a.png", true},
      {"https://10.0.0.7/a.png", true},
      {"http://127.0.0.1:4000/_result/a", true},
      {"http://127.0.0.1:4001/_result/a", false},
      {"http://localhost:4000/_result/a", false},
      {"http://10.0.0.7/a.png", false},
      {"http://192.168.1.1/a.png", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(checkResultAddress(base, c.address).has_value(), c.allowed) << c.address;
}

TEST(RunwayResultAddress, ALocalOrPrivateResultIsNeitherFetchedNorStored) {
  test::LocalHttpServer other;
  // Atomic because the handler counts on the server's thread while the test reads it from its own.
  std::atomic<int> asked{0};
  other.server.Get("/secret", [&](const httplib::Request&, httplib::Response& response) {
    ++asked;
    response.set_content(R"({"token":"from another local port"})", "image/png");
  });
  other.start();
  for (bool image : {true, false}) {
    for (const std::string& address : {other.base() + "secret", std::string("http://10.255.255.1/a.png"),
                                       std::string("http://192.168.0.1/a.mp4")}) {
      SCOPED_TRACE(address);
      // The short deadline bounds the wait if a regression does make the service try one of the
      // addresses where nothing may answer.
      RunwayFixture f({.generationDeadline = std::chrono::seconds(5)});
      // The scripted task reports success with the forbidden address as its output, so the refusal
      // has to come between the finished task and the download.
      f.fake().script("task", {Reply::json({{"id", "task-1"}, {"status", "SUCCEEDED"}, {"output", {address}}})});
      auto stored = image ? f.service().GenerateImage({.promptText = "p"}) : f.service().GenerateVideo({.promptText = "p"});
      ASSERT_FALSE(stored);
      EXPECT_NE(stored.error().message.find("refusing a result address on"), std::string::npos)
          << stored.error().message;
      EXPECT_TRUE(f.storedFiles().empty());
    }
  }
  // Read after both loops, so a fetch made in one of the cases shows up even if that case went on
  // to report a refusal.
  EXPECT_EQ(asked.load(), 0);
}

// The content type agrees with what was asked for in each case, so the refusal has to rest on the
// bytes. An empty body is refused as well.
TEST(RunwayResultAddress, ABodyThatIsNotWhatItsTypeSaysIsNotStored) {
  struct Case {
    bool image;
    Reply result;
    const char* error;
  } cases[] = {
      {true, Reply{.body = "<!DOCTYPE html><html><body>Sign in</body></html>", .contentType = "image/png"}, kNotAnImage},
      {true, Reply{.body = R"({"token":"x"})", .contentType = "image/png"}, kNotAnImage},
      {true, Reply{.body = "", .contentType = "image/png"}, kNotAnImage},
      {false, Reply{.body = "<!DOCTYPE html><html><body>Sign in</body></html>", .contentType = "video/mp4"}, kNotAVideo},
      {false, Reply{.body = "", .contentType = "video/mp4"}, kNotAVideo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result.body);
    RunwayFixture f;
    f.fake().script("result", {c.result});
    auto stored = c.image ? f.service().GenerateImage({.promptText = "p"}) : f.service().GenerateVideo({.promptText = "p"});
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message, c.error);
    EXPECT_TRUE(f.storedFiles().empty());
  }
}

}  // namespace
}  // namespace kx
