/*
 * Checks the updater from two sides: the answers it gives through a method table, and the
 * background loop that its start and stop calls control. A release version starts the loop and
 * shutdown must end it promptly, while the version "dev" starts none.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/method_table.h"
#include "services/updater.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

TEST(UpdaterService, AnswersThatThereIsNeverAnUpdate) {
  UpdaterService updater("0.4.39");
  MethodTable methods;
  updater.bindMethods(methods);
  auto call = [&](const char* method) { return methods.call("UpdaterService", method, Json::array()); };

  auto refused = call("DownloadAndApply");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "no update available");
  struct Answer {
    const char* method;
    const char* json;
  };
  // Answers are compared as JSON text, so a string keeps its quotes: the state is "idle" with
  // them, and a missing update is a bare null rather than an error.
  for (auto [method, json] : {Answer{"GetCurrentVersion", R"("0.4.39")"}, Answer{"CheckForUpdate", "null"},
                              Answer{"GetState", R"("idle")"}, Answer{"GetUpdateInfo", "null"},
                              Answer{"GetLastError", R"("")"}}) {
    auto answer = call(method);
    ASSERT_TRUE(answer) << method;
    EXPECT_EQ(dumpJson(*answer), json) << method;
  }
}

TEST(UpdaterService, ShutdownEndsTheLoopWhileItWaitsForTheFirstCheck) {
  UpdaterService updater("0.4.39");
  ASSERT_TRUE(updater.startup());
  EXPECT_TRUE(updater.loopRunning());
  auto began = std::chrono::steady_clock::now();
  updater.shutdown();
  EXPECT_FALSE(updater.loopRunning());
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2))
      << "a loop deaf to shutdown would sit out its 10 s wait";
}

TEST(UpdaterService, DevBuildRunsNoLoopAndSaysSoOnce) {
  UpdaterService updater("dev");
  test::CapturedStderr err;
  ASSERT_TRUE(updater.startup());
  EXPECT_FALSE(updater.loopRunning());
  updater.shutdown();
  std::string text = err.finish();
  const std::string line = "[Updater] Running in dev mode, skipping update checks\n";
  auto first = text.find(line);
  // This must stop the test when nothing is found: npos + 1 wraps to 0, and the search below would
  // then start from the beginning.
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
}

}  // namespace
}  // namespace kx
