// The real program, started the way a user starts it, under the test display.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace kx::test {
namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Starts the app with HOME set to `home`; `unsetDisplay` simulates a session without one.
pid_t startApp(const std::string& home, bool unsetDisplay, int stderrFd) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    if (unsetDisplay) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
    }
    dup2(stderrFd, STDERR_FILENO);
    execl(KADRILUX_BINARY_DIR "/kadrilux", "kadrilux", nullptr);
    _exit(127);
  }
  return pid;
}

// Waits for the child; -1 when it did not end in time (it is then killed).
int waitExit(pid_t pid, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(AppBinary, StartsReachesRuntimeReadyAndEndsCleanlyOnSigterm) {
  TempDir home;
  auto log = home.path() / ".config/kadrilux/kadrilux.log";
  std::FILE* err = std::tmpfile();
  pid_t pid = startApp(home.str(), false, fileno(err));
  bool ready = false;
  for (int i = 0; i < 400 && !ready; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready = readFile(log).find("[App] Window runtime ready; releasing held events") != std::string::npos;
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid, std::chrono::seconds(15)), 0);
  std::fclose(err);
  ASSERT_TRUE(ready) << readFile(log);
  std::string text = readFile(log);
  EXPECT_NE(text.find("--- Kadrilux 0.4.39 starting (linux) at "), std::string::npos);
  EXPECT_LT(text.find("releasing held events"), text.find("[App] Shutting down"));
  EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(AppBinary, WithoutDisplaySaysSoInOneLineAndExitsOne) {
  TempDir home;
  std::FILE* err = std::tmpfile();
  pid_t pid = startApp(home.str(), true, fileno(err));
  EXPECT_EQ(waitExit(pid, std::chrono::seconds(15)), 1);
  std::rewind(err);
  std::string text;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, err)) text.append(buf, n);
  std::fclose(err);
  EXPECT_NE(text.find("[App] no display available"), std::string::npos) << text;
  EXPECT_EQ(text.find("Gtk-WARNING"), std::string::npos) << text;
}

}  // namespace
}  // namespace kx::test
