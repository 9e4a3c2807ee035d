// The Google service as the browser tests reach it: the real devhost aimed at the fake API
// with --google-base, its key in the in-memory store of --memory-secrets, driven over the
// HTTP bridge.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "app/wiring.h"
#include "fakeapi/fake_api.h"
#include "fakeapi/google_veo.h"
#include "services/genai/service.h"
#include "services/preferences.h"
#include "support/devhost_process.h"
#include "support/file_io.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

// HOME is overridden only inside the lambda, so the build sees the temporary home while the checks
// below run with the normal environment. The first half fixes the place of one service in the
// list, the second asks the method table for each name.
TEST(AppWiring, TheGoogleServiceFollowsThePreferences) {
  test::TempDir home;
  auto app = [&] {
    test::ScopedEnv homeFolder("HOME", home.str());
    return App::build(HostPlatform{});
  }();
  ASSERT_TRUE(app) << app.error().message;
  std::vector<std::string> names;
  for (const auto& s : (*app)->services()) names.push_back(s->name());
  auto prefs = std::ranges::find(names, "PreferencesService");
  ASSERT_NE(prefs, names.end());
  // The neighbour is read through prefs + 1 on the next line, so the test stops here if the
  // preferences service is the last one.
  ASSERT_NE(prefs + 1, names.end());
  EXPECT_EQ(*(prefs + 1), "GenAIService");
  for (const char* method : {"GenerateImage", "EditImage", "GenerateImageVariation", "GetAvailableImageModels",
                             "GenerateVideoFromText", "GenerateVideoFromImage", "GetAvailableVideoModels",
                             "CancelGeneration"}) {
    EXPECT_TRUE((*app)->methods().has("GenAIService", method)) << method;
  }
}

TEST(DevhostGenAI, GeneratesAgainstTheFakeWithAKeyHeldInMemory) {
  fakeapi::FakeApi fake("devhost-test-key");
  fake.start();
  test::TempDir home;
  test::DevhostProcess host(home.str(), {"--google-base", fake.base(), "--memory-secrets"});

  // This call has to come before SetAPIKey: it pins the message for a missing key, and the later
  // calls then show that the same running process picks the key up without a restart.
  auto keyless = host.call("GenAIService", "GenerateImage", Json::array({"a fox", Json::object()}));
  EXPECT_EQ(keyless["error"], "Google API key not configured — set it in AI Generate → API Keys") << keyless.dump();
  ASSERT_EQ(host.call("PreferencesService", "SetAPIKey", Json::array({"devhost-test-key"}))["ok"], true);
  EXPECT_EQ(host.call("PreferencesService", "HasAPIKey", Json::array())["result"], true);

  auto images = host.call("GenAIService", "GenerateImage", Json::array({"a fox", {{"model", "imagen-4.0-fast-generate-001"}, {"numResults", 2}}}));
  ASSERT_EQ(images["ok"], true) << images.dump();
  ASSERT_EQ(images["result"].size(), 2u);
  // The sidecar checked below is named by appending to the whole file path, so the picture's own
  // extension stays in the name.
  std::string first = images["result"][0]["filePath"];
  EXPECT_TRUE(first.starts_with(home.str(".config/kadrilux/generated/kadrilux-genai-"))) << first;
  EXPECT_TRUE(std::filesystem::exists(first + ".provenance.json"));

  fake.veo().setScript({.delivery = fakeapi::VeoScript::Delivery::Address});
  // The bridge call returns only when the generation ends, so it runs on its own thread and leaves
  // this one free to cancel. The lambda borrows host by reference; video.get() below waits for it
  // long before host is destroyed.
  std::future<Json> video = std::async(std::launch::async, [&] {
    // The job name "studio" is what CancelGeneration is given below to find this generation.
    return host.call("GenAIService", "GenerateVideoFromText", Json::array({"waves", {{"duration", 6}, {"job", "studio"}}}));
  });
  // The first poll comes five seconds after the submission: cancel while it waits.
  while (fake.requests("predictLongRunning").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above ends as soon as the fake has recorded the submission, which can be before the
  // devhost has read the reply. Half a second covers that gap and is still well short of the five
  // seconds before the first poll.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the answer reaches the devhost
  EXPECT_EQ(host.call("GenAIService", "CancelGeneration", Json::array({"studio"}))["ok"], true);
  Json answer = video.get();
  EXPECT_EQ(answer["error"], "video generation cancelled or timed out");
  EXPECT_EQ(answer["code"], "cancelled");  // the page decides on the code, over HTTP as in the window
  // An empty list shows that the cancel ended the wait itself, rather than being noticed after a
  // poll had gone out.
  EXPECT_TRUE(fake.requests("operation").empty());

  for (const auto& r : fake.requests()) {
    // The key has to travel in the header of each recorded request and stay out of the query.
    EXPECT_EQ(r.headerKey, "devhost-test-key") << r.path;
    EXPECT_TRUE(r.queryKey.empty());
  }
  // The key was never written anywhere under the home: no keyring, no file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
    // The walk also yields directories, which have no content to read. It runs before host.stop,
    // so it sees the home as the live process has left it.
    if (entry.is_regular_file()) {
      EXPECT_EQ(test::readAll(entry.path().string()).find("devhost-test-key"), std::string::npos) << entry.path();
    }
  }
  EXPECT_EQ(host.stop(std::chrono::seconds(10)), 0);
}

TEST(DevhostGenAI, RefusesAPlainHttpBaseOnAnotherMachine) {
  test::TempDir home;
  test::DevhostProcess host(home.str(), {"--google-base", "http://example.com/v1beta", "--memory-secrets"});
  // A key is stored first so that there is something to refuse to send. Without one the missing
  // key error could answer instead, as it does for images in the test above.
  ASSERT_EQ(host.call("PreferencesService", "SetAPIKey", Json::array({"k"}))["ok"], true);
  auto refused = host.call("GenAIService", "GenerateVideoFromText", Json::array({"waves", Json::object()}));
  // The message names only the host, without the /v1beta path of the base.
  EXPECT_EQ(refused["error"],
            "refusing to send the Google API key over plain http to example.com: use https, or a loopback address");
}

}  // namespace
}  // namespace kx
