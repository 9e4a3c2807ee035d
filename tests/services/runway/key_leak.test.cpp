// A recognisable key, driven through every kind of call and failure, a server that echoes
// it back included: it must turn up in no log line, event, error text or file, and travel
// only to the API's own requests.

#include <gtest/gtest.h>

#include <thread>

#include "fixture.h"
#include "services/runway/media.h"

namespace kx {
namespace {

using fakeapi::Reply;
using test::RunwayFixture;

constexpr const char* kRunwayCanary = "key_RUNWAYcanary0123456789abcdef";

TEST(RunwayKeyLeak, TheKeyAppearsNowhereButTheApiRequests) {
  test::CapturedStderr log;
  std::vector<std::string> errors;
  {
    RunwayFixture f({.key = kRunwayCanary});
    auto note = [&](const auto& result) {
      if (!result) errors.push_back(result.error().message);
    };
    const std::string echo = std::string(R"({"error":"bad header Authorization: Bearer )") + kRunwayCanary + "\"}";
    for (auto reply : {Reply{.status = 401, .body = echo}, Reply{.status = 429, .body = echo},
                       Reply{.status = 500, .body = echo},
                       Reply{.status = 401, .body = std::string("Bearer ") + kRunwayCanary}}) {
      f.fake().script("text_to_image", {reply});
      note(f.service().GenerateImage({.promptText = "p"}));
      f.fake().script("organization", {reply});
      note(f.service().GetCreditBalance());
      f.fake().script("uploads", {reply});
      std::string video = f.writeInput("clip.mp4", std::string(runway::kVideoInlineLimit, 'k'));
      note(f.service().GenerateVideoRefinement({.videoPath = video, .promptText = "p"}));
    }
    f.fake().script("task", {Reply{.status = 404, .body = echo}});
    note(f.service().GenerateVideo({.promptText = "p"}));
    f.runway().setScript({.resultHtml = true});
    note(f.service().GenerateVideo({.promptText = "p"}));
    f.runway().setScript({.neverFinishes = true});
    // Cancelled once this generation has polled: a count from the calls before it could be
    // reached before it started, and the cancel would find nothing to stop.
    const size_t polledBefore = f.fake().requests("task").size();
    std::thread cancel([&] {
      while (f.fake().requests("task").size() < polledBefore + 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      (void)f.service().CancelGeneration("leak");
    });
    note(f.service().GenerateVideo({.promptText = "p", .job = "leak"}));
    cancel.join();
    f.runway().setScript({});
    note(f.service().GenerateImage({.promptText = "p"}));

    EXPECT_GE(errors.size(), 12u);
    for (const auto& e : errors) EXPECT_EQ(e.find(kRunwayCanary), std::string::npos) << e;
    auto events = f.sink().all();
    EXPECT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(dumpJson(e.payload).find(kRunwayCanary), std::string::npos) << e.name;
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(f.dir().path())) {
      if (!entry.is_regular_file()) continue;
      ++files;
      EXPECT_EQ(test::readAll(entry.path().string()).find(kRunwayCanary), std::string::npos) << entry.path();
    }
    EXPECT_GE(files, 3u);
    for (const auto& r : f.fake().requests()) {
      bool outside = r.path.starts_with("/_result/") || r.path.starts_with("/_upload/");
      EXPECT_EQ(r.header("Authorization"), outside ? "" : std::string("Bearer ") + kRunwayCanary) << r.path;
      EXPECT_EQ(r.path.find(kRunwayCanary), std::string::npos);
      EXPECT_EQ(r.query.find(kRunwayCanary), std::string::npos);
    }
  }
  std::string lines = log.finish();
  EXPECT_NE(lines.find("[Runway]"), std::string::npos);
  EXPECT_EQ(lines.find(kRunwayCanary), std::string::npos);
}

}  // namespace
}  // namespace kx
