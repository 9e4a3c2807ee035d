// The desktop opener as the app builds it: it hands the target to a program and reports
// only whether that program could be started.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/gtk_dialogs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx::shell {
namespace {

TEST(XdgOpener, StartsTheProgramWithTheTargetAndReportsAStartFailure) {
  test::TempDir dir;
  std::string script = dir.str("opener");
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.target\"\n";
  ::chmod(script.c_str(), 0755);
  ASSERT_TRUE(XdgOpener(script).open("/home/u/Videos/a b"));
  std::string target;
  for (int i = 0; i < 500 && target.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::stringstream read;
    read << std::ifstream(script + ".target").rdbuf();
    target = read.str();
  }
  EXPECT_EQ(target, "/home/u/Videos/a b");

  auto missing = XdgOpener(dir.str("no-such-opener")).open("/home/u/Videos");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("start " + dir.str("no-such-opener") + ": "))
      << missing.error().message;

  // The app's own opener, on a desktop without xdg-open.
  test::ScopedEnv path("PATH", dir.folder("empty"));
  auto absent = XdgOpener().open("/home/u/Videos");
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().message.starts_with("start xdg-open: ")) << absent.error().message;
}

}  // namespace
}  // namespace kx::shell
