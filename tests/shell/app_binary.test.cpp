// The real program, started the way a user starts it, under the test display.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ranges>
#include <string_view>
#include <utility>
#include <thread>

#include "program.h"
#include "services/provenance/programs.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx::test {
namespace {

// A picture of the app's window, kept as a build artefact, once the page has drawn into it:
// the shell's text and controls give a picture many colours, an empty window a handful.
size_t captureWindow(const std::filesystem::path& picture) {
  std::filesystem::create_directories(picture.parent_path());
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::string window, colours;
    runProgram({"xdotool", "search", "--onlyvisible", "--name", "^Kadrilux$"}, &window);
    // xdotool prints one window id a line and the first is taken. Without a newline `find` gives
    // npos and the whole text is kept.
    window = window.substr(0, window.find('\n'));
    // The steps run in order and stop at the first failure, which leads to another try. `%k` is
    // the number of distinct colours; the leading "0" lets empty output parse as 0, where
    // std::stoul would throw.
    if (!window.empty() && runProgram({"import", "-window", window, picture.string()}) == 0 &&
        runProgram({"identify", "-format", "%k", picture.string()}, &colours) == 0 && std::stoul("0" + colours) > 200) {
      return std::stoul(colours);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Reached after 50 tries, with at least 5 s of pauses between them; 0 fails the caller's check
  // for more than 200 colours.
  return 0;
}

// The caller has to wait for the returned process; the tests here send it SIGTERM first, except
// where the program is expected to end by itself.
pid_t startApp(const std::string& home, bool unsetDisplay, int stderrFd) {
  return startProgram(
      Launch{.program = KADRILUX_BINARY_DIR "/kadrilux", .home = home, .stderrFd = stderrFd, .unsetDisplay = unsetDisplay});
}

TEST(AppBinary, StartsReachesRuntimeReadyAndEndsCleanlyOnSigterm) {
  TempDir home;
  auto log = home.path() / ".config/kadrilux/kadrilux.log";
  // The temporary file takes the program's stderr and stays open until the program has been waited
  // for.
  std::FILE* err = std::tmpfile();
  pid_t pid = startApp(home.str(), false, fileno(err));
  bool ready = false;
  // The log is polled up to 400 times, 50 ms apart, so the program has about 20 s to become ready.
  for (int i = 0; i < 400 && !ready; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready = readAll(log).find("[App] Window runtime ready; releasing held events") != std::string::npos;
  }
  size_t colours = ready ? captureWindow(KADRILUX_BINARY_DIR "/screenshots/app-shell.png") : 0;
  // The program is stopped and waited for before the ASSERT below can leave the test, so a failed
  // start does not leave it running. Exit code 0 means it handled the signal and ended in its own
  // way.
  kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid, std::chrono::seconds(15)), 0);
  std::fclose(err);
  ASSERT_TRUE(ready) << readAll(log);
  EXPECT_GT(colours, 200u) << "the window never showed the page";
  // Read again after the exit, since the shutdown line is written only once the signal has
  // arrived.
  std::string text = readAll(log);
  EXPECT_NE(text.find("--- Kadrilux 0.4.39 starting (linux) at "), std::string::npos);
  EXPECT_LT(text.find("releasing held events"), text.find("[App] Shutting down"));
  // The mask drops the set-id and sticky bits, and what remains must be exactly 0600: the log is
  // for its owner alone.
  EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The visible window's size as X sees it, once it has one; {0, 0} if it never shows.
std::pair<int, int> windowGeometry() {
  // Up to 100 tries with 100 ms pauses, about 10 s, since the window appears some time after the
  // process starts.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string window, shape;
    runProgram({"xdotool", "search", "--onlyvisible", "--name", "^Kadrilux$"}, &window);
    window = window.substr(0, window.find('\n'));
    if (!window.empty() && runProgram({"xdotool", "getwindowgeometry", "--shell", window}, &shape) == 0) {
      int width = 0, height = 0;
      // `--shell` prints NAME=value lines. Each split range is turned into a string_view so that
      // it can be matched by prefix.
      for (std::string_view line : std::views::split(shape, '\n') | std::views::transform([](auto r) {
             return std::string_view(r.begin(), r.end());
           })) {
        // 6 is the length of "WIDTH=", as 7 is that of "HEIGHT=" below: "WIDTH=912" leaves "912".
        if (line.starts_with("WIDTH=")) width = std::stoi(std::string(line.substr(6)));
        if (line.starts_with("HEIGHT=")) height = std::stoi(std::string(line.substr(7)));
      }
      // A size missing from the output stays 0 and leads to another try.
      if (width > 0 && height > 0) return {width, height};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {0, 0};
}

// The window opens at the size it had when the last run ended, and a size the user gives it
// is remembered when the run ends.
TEST(AppBinary, TheWindowOpensAtTheSizeItLastHad) {
  TempDir home;
  const auto prefs = home.path() / ".config/kadrilux/preferences.json";
  std::filesystem::create_directories(prefs.parent_path());
  { std::ofstream(prefs) << R"({"windowWidth": 912, "windowHeight": 684})"; }
  // The block above has closed the stream, so the preferences are on disk before the program reads
  // them.
  pid_t pid = startApp(home.str(), false, -1);
  EXPECT_EQ(windowGeometry(), std::pair(912, 684));
  std::string window;
  // windowGeometry returns the size only, so the window's id is looked up again.
  runProgram({"xdotool", "search", "--onlyvisible", "--name", "^Kadrilux$"}, &window);
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty());
  // `--sync` waits until the size has changed; without it the signal below could arrive before the
  // resize.
  ASSERT_EQ(runProgram({"xdotool", "windowsize", "--sync", window, "1024", "700"}), 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid, std::chrono::seconds(15)), 0);
  // The file is read after the exit because the size is saved when the run ends.
  const std::string saved = readAll(prefs);
  // This is a text match, so it also depends on the single space the file has after each colon.
  EXPECT_NE(saved.find("\"windowWidth\": 1024"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"windowHeight\": 700"), std::string::npos) << saved;
}

// The page asks for the files once it runs; the service's line says what it was given.
TEST(AppBinary, OpensTheFilesItIsStartedWith) {
  TempDir home;
  const std::string image = home.str("still.png"), notes = home.str("notes.txt");
  ASSERT_EQ(runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=red:size=64x48",
                        "-frames:v", "1", image}),
            0);
  { std::ofstream(notes) << "not media"; }
  auto log = home.path() / ".config/kadrilux/kadrilux.log";
  pid_t pid = startProgram(Launch{.program = KADRILUX_BINARY_DIR "/kadrilux", .args = {image, notes}, .home = home.str()});
  // The picture fills the image slot, sound and video stay empty, and the text file is the one
  // counted as not opened.
  const std::string expected = "[Launch] opening image \"" + image + "\", sound \"\", video \"\"; 1 not opened";
  bool opened = false;
  for (int i = 0; i < 400 && !opened; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    opened = readAll(log).find(expected) != std::string::npos;
  }
  // The result waits in `opened` until the program has ended, so a miss is reported with the
  // complete log.
  kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid, std::chrono::seconds(15)), 0);
  EXPECT_TRUE(opened) << readAll(log);
}

// A terminal question gets its answer on the terminal, with or without a display.
TEST(AppBinary, HelpAndVersionAnswerAndExitZero) {
  struct Case {
    std::string program, option, expected;
  };
  // The version cases leave the number open. The space after "kadrilux" still matters: it keeps
  // output that begins with "kadrilux-render" from matching.
  for (const auto& c : std::vector<Case>{
           {"kadrilux", "--help", "usage: kadrilux [FILE...]"},
           {"kadrilux", "--version", "kadrilux "},
           {"kadrilux-render", "--help", "usage: kadrilux-render JOB.json"},
           {"kadrilux-render", "--version", "kadrilux-render "},
       }) {
    std::string out;
    EXPECT_EQ(runProgram({KADRILUX_BINARY_DIR "/" + c.program, c.option}, &out), 0) << c.program << " " << c.option;
    EXPECT_TRUE(out.starts_with(c.expected)) << out;
  }
}

TEST(AppBinary, WithoutDisplaySaysSoInOneLineAndExitsOne) {
  TempDir home;
  std::FILE* err = std::tmpfile();
  pid_t pid = startApp(home.str(), true, fileno(err));
  // No signal is sent here: the program has to give up by itself within 15 s, with exit code 1.
  EXPECT_EQ(waitExit(pid, std::chrono::seconds(15)), 1);
  // The program's writes move the offset of the shared open file, so reading has to go back to the
  // start.
  std::rewind(err);
  std::string text;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, err)) text.append(buf, n);
  std::fclose(err);
  EXPECT_NE(text.find("[App] no display available"), std::string::npos) << text;
  // GTK's own warning would be a second message beside the program's line.
  EXPECT_EQ(text.find("Gtk-WARNING"), std::string::npos) << text;
}

}  // namespace
}  // namespace kx::test
