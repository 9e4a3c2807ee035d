#pragma once
// A VideoService with the real FFmpeg service (found on PATH, or only ffmpeg when a test
// wants no ffprobe), its own data folder, the page's events recorded, and a desktop whose
// dialogs answer from a queue and whose opener records what it was given.

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/ffmpeg/fixture.h"
#include "services/provenance/programs.h"
#include "services/video/service.h"
#include "support/recording_opener.h"
#include "support/scripted_dialogs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx::test {

// A fresh folder beside the working folder, for files the service must not allow by
// itself: it allows the whole temporary folder, which the fixture makes one of its own
// (the working folder may itself lie in the system's temporary folder).
class OutsideTempDir {
 public:
  OutsideTempDir() {
    std::string pattern = (std::filesystem::current_path() / "video-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~OutsideTempDir() { std::filesystem::remove_all(path_); }
  OutsideTempDir(const OutsideTempDir&) = delete;
  OutsideTempDir& operator=(const OutsideTempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string str(const std::string& child = "") const {
    return child.empty() ? path_.string() : (path_ / child).string();
  }

 private:
  std::filesystem::path path_;
};

enum class Tools { Both, FFmpegOnly, None };

struct VideoFixture {
  explicit VideoFixture(Tools tools = Tools::Both) {
    std::filesystem::create_directories(tools_);
    FFmpegSettings settings;
    settings.programPath = root.str("app/kadrilux");
    settings.downloadDir = root.str("downloads");
    if (tools == Tools::Both) {
      settings.pathValue = std::getenv("PATH");
    } else {
      if (tools == Tools::FFmpegOnly) {
        std::filesystem::create_symlink(FFmpegPathOnSystem(), tools_ + "/ffmpeg");
      }
      settings.pathValue = tools_;
    }
    events.attachSink(sink);
    events.openGate();
    ffmpeg = std::make_shared<FFmpegService>(events, settings);
    (void)ffmpeg->startup();
    FFmpegFixture::awaitDetection(*ffmpeg);
    service = std::make_shared<VideoService>(VideoServiceDeps{.events = events,
                                                              .ffmpeg = ffmpeg,
                                                              .files = files,
                                                              .allowList = allowList,
                                                              .dialogs = dialogs,
                                                              .opener = opener});
  }
  ~VideoFixture() { ffmpeg->shutdown(); }

  static std::string FFmpegPathOnSystem() {
    std::string out;
    runProgram({"sh", "-c", "command -v ffmpeg"}, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  TempDir root;
  // The fixture's own folder is the temporary folder the service allows.
  ScopedEnv tmpdir{"TMPDIR", root.str()};
  std::string tools_ = root.str("tools");
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  FrontendEvents events;
  std::shared_ptr<FFmpegService> ffmpeg;
  fileaccess::Manager files = *fileaccess::Manager::New(root.str("data"));
  MediaAllowList allowList;
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  std::shared_ptr<VideoService> service;
};

// Test media from ffmpeg's own generators; the extension picks the container.
inline void ffmpegMake(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(runProgram(argv), 0) << "ffmpeg could not make test media";
}

inline void makeSine(const std::string& path, double seconds, int frequency = 440) {
  ffmpegMake({"-f", "lavfi", "-i", fmt::format("sine=frequency={}:duration={}", frequency, seconds), path});
}

inline void makePicture(const std::string& path, int width, int height) {
  ffmpegMake({"-f", "lavfi", "-i", fmt::format("testsrc=size={}x{}", width, height), "-frames:v", "1", path});
}

// A testsrc clip with its own 1 kHz sound.
inline void makeClip(const std::string& path, double seconds) {
  ffmpegMake({"-f", "lavfi", "-i", fmt::format("testsrc=size=320x240:rate=25:duration={}", seconds), "-f", "lavfi",
              "-i", fmt::format("sine=frequency=1000:duration={}", seconds), "-c:v", "libx264", "-pix_fmt",
              "yuv420p", "-c:a", "aac", "-shortest", path});
}

// ffprobe's JSON of a file, streams and format with tags.
inline Json probe(const std::string& path) {
  std::string out;
  runProgram({"ffprobe", "-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", path}, &out);
  return Json::parse(out);
}

}  // namespace kx::test
