#pragma once
// A TemplateService wired like the app's, on the real ffmpeg found on PATH, with its own
// output folder, data folder and TMPDIR, a sink recording every event, and test media
// made by ffmpeg's generators.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/fonts.h"
#include "services/ffmpeg/fixture.h"
#include "services/provenance/programs.h"
#include "services/templates/service.h"
#include "support/recording_opener.h"
#include "support/scripted_dialogs.h"
#include "support/scoped_env.h"

namespace kx::test {

class RenderFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new TempDir();
    auto make = [](std::vector<std::string> args) {
      args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
      ASSERT_EQ(runProgram(args), 0) << args.back();
    };
    make({"-f", "lavfi", "-i", "testsrc=s=400x300", "-frames:v", "1", media->str("a.png")});
    make({"-f", "lavfi", "-i", "testsrc2=s=200x360", "-frames:v", "1", media->str("b.jpg")});
    make({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", media->str("tone.wav")});
    make({"-f", "lavfi", "-i", "testsrc=s=320x240:r=30:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
          media->str("clip.mp4")});
  }
  static void TearDownTestSuite() { delete media; }

  void SetUp() override {
    ffmpegFixture.settings.pathValue = std::getenv("PATH");
    ffmpeg = ffmpegFixture.make();
    ASSERT_TRUE(ffmpeg->startup());
    FFmpegFixture::awaitDetection(*ffmpeg);
    ASSERT_FALSE(ffmpeg->FFmpegPath().empty()) << "no ffmpeg on PATH";
    // The desktop's videos folder is there already, as on most desktops; the service
    // itself makes no folder before a render or "Reveal output folder" asks for one.
    std::filesystem::create_directories(out());
    service = makeService(ffmpeg);
    ASSERT_TRUE(service->startup());
  }
  void TearDown() override {
    service.reset();
    ffmpeg->shutdown();
  }

  // With `dialogs` and `prefs` the user may choose the folder; without, it stays fixed.
  std::unique_ptr<TemplateService> makeService(std::shared_ptr<FFmpegService> withFFmpeg, std::string outputDir = "",
                                               std::shared_ptr<Dialogs> dialogs = nullptr,
                                               std::shared_ptr<PreferencesService> prefs = nullptr) {
    return std::make_unique<TemplateService>(TemplateServiceDeps{
        .ffmpeg = std::move(withFFmpeg),
        .allowList = allowList,
        .fileAccess = files,
        .events = ffmpegFixture.events,
        .opener = opener,
        .fonts = assets::programFonts().value(),
        .outputDir = outputDir.empty() ? out() : outputDir,
        .dialogs = std::move(dialogs),
        .prefs = std::move(prefs)});
  }

  std::string out(const std::string& name = "") const { return name.empty() ? root.str("out") : root.str("out/" + name); }
  static std::string asset(const std::string& name) { return media->str(name); }

  // A small request: 320 × 568, 30 fps, `frames` frames, fast quality.
  static templates::RenderRequest request(std::string id, Json props, std::map<std::string, std::string> assets,
                                          std::string outputName, int64_t frames = 60) {
    templates::RenderRequest r;
    r.templateId = std::move(id);
    r.props = std::move(props);
    for (auto& [key, name] : assets) r.assets[key] = name.starts_with("/") ? name : asset(name);
    r.outputName = std::move(outputName);
    r.quality = "fast";
    r.width = 320, r.height = 568, r.fps = 30, r.durationInFrames = frames;
    return r;
  }

  std::future<Result<std::string>> renderInBackground(templates::RenderRequest r) {
    return std::async(std::launch::async, [this, r = std::move(r)] { return service->Render(r); });
  }

  // Waits (at most 30 s) until `count` "template:progress" events have arrived.
  bool awaitProgress(size_t count) const {
    for (int i = 0; i < 3000; ++i) {
      if (events("template:progress").size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::vector<RecordedEvent> events(std::string_view name) const { return ffmpegFixture.sink->named(name); }
  std::vector<std::string> errorMessages() const {
    std::vector<std::string> messages;
    for (const auto& e : events("template:error")) messages.push_back(e.payload["message"].get<std::string>());
    return messages;
  }

  // What a render may leave behind, besides its published files: nothing in the private
  // temporary folder, nothing staged in the output folder.
  std::set<std::string> leftovers() const {
    std::set<std::string> found;
    std::string privateDir = root.str(fmt::format("tmp/kadrilux-{}", ::geteuid()));
    if (std::filesystem::exists(privateDir)) {
      for (const auto& name : entriesOf(privateDir)) found.insert("tmp/" + name);
    }
    for (const auto& name : entriesOf(out())) {
      if (name.starts_with(".kadrilux-export-")) found.insert("out/" + name);
    }
    return found;
  }

  static TempDir* media;
  TempDir root;
  ScopedEnv tmpdir{"TMPDIR", root.folder("tmp")};
  FFmpegFixture ffmpegFixture;
  std::shared_ptr<FFmpegService> ffmpeg;
  MediaAllowList allowList;
  fileaccess::Manager files = *fileaccess::Manager::New(root.str("data"));
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  std::unique_ptr<TemplateService> service;
};

inline TempDir* RenderFixture::media = nullptr;

}  // namespace kx::test
