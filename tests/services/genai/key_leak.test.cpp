// A recognisable key, driven through every kind of call and failure: it must turn up in no
// log line, event, error text or file (the in-memory secret store is the only holder).

#include <gtest/gtest.h>

#include <thread>

#include "fixture.h"
#include "support/file_io.h"

namespace kx {
namespace {

using fakeapi::Reply;
using fakeapi::VeoScript;
using test::GenAIFixture;

constexpr const char* kCanary = "AIzaSyKADRILUXcanary0123456789abcdefXYZ";

TEST(GenAIKeyLeak, TheKeyAppearsNowhereButTheRequestHeader) {
  test::CapturedStderr log;
  std::vector<std::string> errors;
  {
    GenAIFixture f({.key = kCanary});
    auto note = [&](const auto& result) {
      if (!result) errors.push_back(result.error().message);
    };
    note(f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001"}));
    note(f.service().GenerateImage("a fox", {}));
    for (auto reply : {Reply::error(401, "bad key", "UNAUTHENTICATED"), Reply::error(403, "no", "PERMISSION_DENIED"),
                       Reply{.status = 503, .body = std::string(2000, '<')}, Reply{.body = "garbage"}}) {
      f.fake().script("predict", {reply});
      note(f.service().GenerateImage("a fox", {.model = "imagen-4.0-generate-001"}));
    }
    for (auto delivery : {VeoScript::Delivery::Inline, VeoScript::Delivery::Address, VeoScript::Delivery::Redirect,
                          VeoScript::Delivery::OtherHost}) {
      f.fake().veo().setScript({.failingPolls = {503}, .delivery = delivery});
      note(f.service().GenerateVideoFromText("waves", {}));
    }
    f.fake().veo().setScript({.delivery = VeoScript::Delivery::Address, .videoBytes = 1 << 20, .closeMidBody = true});
    note(f.service().GenerateVideoFromText("waves", {}));
    f.fake().veo().setScript({.errorCode = 13, .errorMessage = "internal"});
    note(f.service().GenerateVideoFromText("waves", {}));
    f.fake().script("operation", {Reply{.hang = true}});
    // The calls above polled too: the cancel waits for this call's own poll, which hangs
    // (cancelled before it, the call would find nothing to cancel and wait out its deadline).
    const size_t polledBefore = f.fake().requests("operation").size();
    std::thread cancel([&] {
      while (f.fake().requests("operation").size() <= polledBefore) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      (void)f.service().CancelGeneration("leak");
    });
    note(f.service().GenerateVideoFromText("waves", {.job = "leak"}));
    cancel.join();

    EXPECT_GE(errors.size(), 6u);
    for (const auto& e : errors) EXPECT_EQ(e.find(kCanary), std::string::npos) << e;
    auto events = f.sink().all();
    EXPECT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(dumpJson(e.payload).find(kCanary), std::string::npos) << e.name;
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(f.dir().path())) {
      if (!entry.is_regular_file()) continue;
      ++files;
      EXPECT_EQ(test::readAll(entry.path().string()).find(kCanary), std::string::npos) << entry.path();
    }
    EXPECT_GE(files, 6u);
    // It did travel, and only where it should.
    for (const auto& r : f.fake().requests()) {
      EXPECT_EQ(r.query.find(kCanary), std::string::npos) << r.path;
      if (r.path.starts_with("/storage/")) {
        EXPECT_EQ(r.headerKey, "") << r.path;
      } else {
        EXPECT_EQ(r.headerKey, kCanary) << r.path;
      }
    }
  }
  std::string lines = log.finish();
  EXPECT_NE(lines.find("[GenAI]"), std::string::npos);
  EXPECT_EQ(lines.find(kCanary), std::string::npos);
}

}  // namespace
}  // namespace kx
