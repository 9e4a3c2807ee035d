#pragma once
// A service under test with its own folders: the program's folder, one PATH folder and
// the download folder, plus a sink that records every event the page would get.

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/events.h"
#include "services/ffmpeg/service.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace kx::test {

// A listing in the shape ffmpeg prints, the encoders' names in the second field.
inline const char* kListing =
    "Encoders:\n"
    " V..... = Video\n"
    " ------\n"
    " V....D mpeg4                MPEG-4 part 2\n"
    " V....D libx264              libx264 H.264 / AVC / MPEG-4 AVC (codec h264)\n"
    " A....D aac                  AAC (Advanced Audio Coding)\n";

struct FFmpegFixture {
  TempDir root;
  std::string app = root.str("app"), path = root.str("path"), downloads = root.str("downloads");
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  FrontendEvents events;
  FFmpegSettings settings;

  FFmpegFixture() {
    for (const auto& dir : {app, path}) std::filesystem::create_directories(dir);
    events.attachSink(sink);
    events.openGate();
    settings.downloadDir = downloads;
    settings.programPath = app + "/kadrilux";
    settings.pathValue = path;
  }

  static void writeFile(const std::string& file, const std::string& text, mode_t mode) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
  }
  // A stand-in program: a shell script doing `body`.
  static void writeProgram(const std::string& file, const std::string& body) {
    writeFile(file, "#!/bin/sh\n" + body + "\n", 0755);
  }
  static void writeListingProgram(const std::string& file, const std::string& listing = kListing) {
    writeFile(file + ".txt", listing, 0644);
    writeProgram(file, "cat '" + file + ".txt'");
  }

  std::shared_ptr<FFmpegService> make() { return std::make_shared<FFmpegService>(events, settings); }

  // Waits for the end of the current detection, failing the test rather than hanging.
  static void awaitDetection(FFmpegService& service) {
    std::stop_source giveUp;
    std::jthread timer([&](std::stop_token finished) {
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock lock(m);
      cv.wait_for(lock, finished, std::chrono::seconds(20), [] { return false; });
      if (!finished.stop_requested()) giveUp.request_stop();
    });
    ASSERT_TRUE(service.WaitReady(giveUp.get_token())) << "detection did not end";
  }

  // Waits until the last status event sent says `state` (at most 5 s). The service sets
  // its state before the event leaves, so a test that reads the events waits for them.
  void awaitSentState(const std::string& state) const {
    for (int i = 0; i < 250; ++i) {
      auto sent = sink->named("ffmpeg:status");
      if (!sent.empty() && sent.back().payload["state"] == state) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::vector<int> statusPercents() const {
    std::vector<int> out;
    for (const auto& e : sink->named("ffmpeg:status")) out.push_back(e.payload["percent"].get<int>());
    return out;
  }
};

}  // namespace kx::test
