// The real devhost (the app's wiring behind an HTTP bridge) told to stop while an export
// is probing, staging or encoding: it must end promptly, and leave no ffmpeg or ffprobe
// running and no staging folder in the destination.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "core/json.h"
#include "services/provenance/programs.h"
#include "support/devhost_process.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls every 5 ms. The check after the loop catches a condition that turned true during the last
// sleep, and gives a zero limit one try.
bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(5ms)) {
    if (ready()) return true;
  }
  return ready();
}

// Live processes (not zombies) whose command line mentions `text`, and their pids.
std::vector<pid_t> processesMentioning(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    // Only the all-digit entries of /proc are processes; this also keeps std::stoi below from
    // meeting other names.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string args = test::readAll(entry.path() / "cmdline");
    std::string line = test::readAll(entry.path() / "stat");
    // The program name in stat stands in parentheses and may itself hold spaces or parentheses, so
    // the last one is the anchor and the state letter sits two characters on. In "42 (a) b) Z 1"
    // the last parenthesis is at index 8 and the Z at index 10.
    auto close = line.rfind(')');
    bool zombie = close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    if (!zombie && args.find(text) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

bool hasStaging(const std::string& folder) {
  for (const auto& name : test::entriesOf(folder)) {
    if (name.starts_with(".kadrilux-export-")) return true;
  }
  return false;
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper, so the
// caller carries on and still returns its path.
void make(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(test::runProgram(argv), 0);
}

TEST(Shutdown, WinsOverAnExportInEveryPhase) {
  struct Case {
    const char* phase;
    // Makes the inputs in `folder` and returns the image and audio paths.
    std::function<std::pair<std::string, std::string>(const std::string& folder)> arrange;
    // True once the export has reached the phase.
    std::function<bool(const std::string& folder)> reached;
  };
  auto picture = [](const std::string& folder) {
    make({"-f", "lavfi", "-i", "testsrc=size=1280x720", "-frames:v", "1", folder + "/image.png"});
    return folder + "/image.png";
  };
  auto longTone = [](const std::string& folder) {
    make({"-f", "lavfi", "-i", "sine=frequency=440:duration=300", folder + "/tone.wav"});
    return folder + "/tone.wav";
  };
  const Case cases[] = {
      {"probing: the image is a pipe nobody writes",
       [&](const std::string& folder) {
         // Opening a pipe for reading blocks until someone opens it for writing, so the program
         // given this path hangs and the phase lasts until the shutdown ends it.
         std::string fifo = folder + "/image.png";
         ::mkfifo(fifo.c_str(), 0644);
         return std::pair{fifo, longTone(folder)};
       },
       [](const std::string& folder) { return !processesMentioning(folder + "/image.png").empty(); }},
      {"staging: the sound's own evidence takes a while to copy",
       [&](const std::string& folder) {
         // The evidence folder is named after the sound file, with ".provenance" added, and has to
         // be there before the export starts.
         std::string tone = longTone(folder);
         std::string take = tone + ".provenance/take.raw";
         fs::create_directories(tone + ".provenance");
         // The temporary stream creates an empty file, because resize_file works only on one that
         // exists. It then grows to 96 MiB (96 * 1048576 = 100663296 bytes) without any data being
         // written by the test.
         std::ofstream{take};
         fs::resize_file(take, 96u << 20);
         return std::pair{picture(folder), tone};
       },
       [](const std::string& folder) { return hasStaging(folder); }},
      {"encoding",
       [&](const std::string& folder) { return std::pair{picture(folder), longTone(folder)}; },
       [](const std::string& folder) { return !processesMentioning(folder + "/.kadrilux-export-").empty(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    // Each phase gets a fresh home and work folder, so the searches by folder path can't match
    // processes or files of an earlier case.
    test::TempDir home;
    std::string folder = home.folder("work");
    auto [image, audio] = c.arrange(folder);
    test::DevhostProcess host(home.str());
    // The export needs a detected ffmpeg, so the test waits for the ready state before asking for
    // one.
    ASSERT_TRUE(waitFor([&] { return host.call("FFmpegService", "GetStatus", Json::array())["result"]["state"] == "ready"; },
                        30s));

    // The call runs on a second thread, leaving this one free to watch for the phase and stop the
    // host while the request is still open.
    auto exported = std::async(std::launch::async, [&, image = image, audio = audio] {
      return host.call("VideoService", "MakeVideoFromImage",
                       Json::array({{{"imagePath", image}, {"audioPath", audio}, {"outputPath", folder + "/out.mp4"},
                                     {"quality", "high"}}}));
    });
    // Without this check a stop sent too early or after the export would pass while testing
    // nothing of the phase.
    ASSERT_TRUE(waitFor([&] { return c.reached(folder); }, 60s)) << "the export never reached the phase";
    auto start = Clock::now();
    int status = host.stop(20s);
    EXPECT_EQ(status, 0) << "the devhost did not end by itself";
    // This bound is tighter than the 20 s handed to stop, so a host that ends cleanly after 15 s
    // still fails here.
    EXPECT_LT(Clock::now() - start, 12s);
    // The request must have returned before the leftovers are counted; its answer is not looked
    // at, since the host went away under it.
    exported.wait();

    EXPECT_TRUE(waitFor([&] { return processesMentioning(folder).empty(); }, 2s))
        << "a child still runs: pid " << processesMentioning(folder).front();
    // Runs after the check has been recorded, so that a surviving child fails the test but does
    // not outlive it.
    for (pid_t pid : processesMentioning(folder)) ::kill(pid, SIGKILL);
    EXPECT_FALSE(hasStaging(folder)) << "a staging folder was left in the destination";
    EXPECT_FALSE(fs::exists(folder + "/out.mp4"));
  }
}

}  // namespace
}  // namespace kx
