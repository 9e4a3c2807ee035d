// The Runway service in the wiring and as the browser tests reach it: the real devhost
// aimed at the fake API with --runway-base, its key held by --memory-secrets.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/wiring.h"
#include "fakeapi/fake_api.h"
#include "fakeapi/runway.h"
#include "support/devhost_process.h"
#include "support/file_io.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

TEST(AppWiring, TheRunwayServiceFollowsTheGoogleService) {
  test::TempDir home;
  // The lambda ends the HOME override as soon as the app is built, so the rest of the test does
  // not run under it.
  auto app = [&] {
    test::ScopedEnv homeFolder("HOME", home.str());
    return App::build(HostPlatform{});
  }();
  ASSERT_TRUE(app) << app.error().message;
  std::vector<std::string> names;
  for (const auto& s : (*app)->services()) names.push_back(s->name());
  auto google = std::ranges::find(names, "GenAIService");
  ASSERT_NE(google, names.end());
  ASSERT_NE(google + 1, names.end());
  EXPECT_EQ(*(google + 1), "RunwayService");
  EXPECT_EQ(*(google + 2), "UpdaterService");
  // Some of these names, such as GenerateImage and CancelGeneration, are bound by the Google
  // service too, so the lookup has to go by service and method together.
  for (const char* method : {"GetAvailableModels", "GetAvailableImageModels", "ValidateAPIKey", "GetCreditBalance",
                             "CancelGeneration", "GenerateImage", "GenerateVideo", "GenerateVideoRefinement"}) {
    EXPECT_TRUE((*app)->methods().has("RunwayService", method)) << method;
  }
}

TEST(DevhostRunway, GeneratesAgainstTheFakeWithAKeyHeldInMemory) {
  fakeapi::FakeApi fake;
  fake.runway().setKey("devhost-runway-key");
  // The 321 set here is the balance that GetCreditBalance must return below, which ties the answer
  // to the fake rather than to a default.
  fake.runway().setCredits(0, 321);
  fake.start();
  test::TempDir home;
  test::DevhostProcess host(home.str(), {"--runway-base", fake.runway().base(), "--memory-secrets"});

  // Asked before any key is stored, so the error can only come from the missing key; the same call
  // succeeds once SetRunwayAPIKey has run.
  auto keyless = host.call("RunwayService", "GetCreditBalance", Json::array());
  EXPECT_EQ(keyless["error"], "Runway API key not configured — set it in AI Generate → API Keys") << keyless.dump();
  ASSERT_EQ(host.call("PreferencesService", "SetRunwayAPIKey", Json::array({"devhost-runway-key"}))["ok"], true);
  EXPECT_EQ(host.call("RunwayService", "GetCreditBalance", Json::array())["result"], 321);
  auto models = host.call("RunwayService", "GetAvailableModels", Json::array());
  ASSERT_EQ(models["result"].size(), 6u);
  EXPECT_TRUE(models["result"][1]["ratiosTextOnly"].is_null());

  // The array holds a single argument, an object with the prompt inside it, unlike the Google
  // call, which takes the prompt first and the options second. The seed is an explicit 0, and the
  // result is the file path itself, not a list.
  auto image = host.call("RunwayService", "GenerateImage", Json::array({{{"promptText", "a fox"}, {"seed", 0}}}));
  ASSERT_EQ(image["ok"], true) << image.dump();
  std::string path = image["result"];
  EXPECT_TRUE(path.starts_with(home.str(".config/kadrilux/generated/kadrilux-runway-"))) << path;
  EXPECT_TRUE(std::filesystem::exists(path + ".provenance.json"));
  // The duration is a fraction, 2.5, and the call must come back as an argument error that names
  // the service and method. Only the start of the message is compared, so the detail after it may
  // change.
  auto wrong = host.call("RunwayService", "GenerateVideo", Json::array({{{"promptText", "w"}, {"duration", 2.5}}}));
  EXPECT_TRUE(wrong["error"].get<std::string>().starts_with("invalid arguments for RunwayService.GenerateVideo"))
      << wrong.dump();

  for (const auto& r : fake.requests()) {
    // Requests under these two prefixes must not carry the key. For "/_result/x" the expected
    // header is the empty string; for other paths it is the bearer value.
    bool outside = r.path.starts_with("/_result/") || r.path.starts_with("/_upload/");
    EXPECT_EQ(r.header("Authorization"), outside ? "" : "Bearer devhost-runway-key") << r.path;
  }
  // The scan comes after both the successful and the refused calls, so it covers the generated
  // file and its provenance sidecar as well as the settings.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(test::readAll(entry.path().string()).find("devhost-runway-key"), std::string::npos) << entry.path();
    }
  }
  // The process has ten seconds to end and must exit with code 0, so a crash or a hang on shutdown
  // fails the test.
  EXPECT_EQ(host.stop(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace kx
