#pragma once
// A CaptionService with the real FFmpeg service (found on PATH), the real offline model,
// the fake Google API holding the key, every event kept; and speech made by espeak-ng with
// each word placed at a known time.

#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/events.h"
#include "core/method_table.h"
#include "devhost/memory_secrets.h"
#include "fakeapi/fake_api.h"
#include "services/captions/service.h"
#include "services/ffmpeg/fixture.h"
#include "services/preferences.h"
#include "services/provenance/programs.h"
#include "support/recording_sink.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx::test {

inline const std::vector<std::string> kSentence = {"the", "quick", "brown", "fox",  "jumps",
                                                   "over", "the",  "lazy",  "dog",  "today"};

struct PlacedWord {
  std::string text;
  double start = 0;  // where its recording begins in the clip
  double end = 0;    // where it ends
};

struct CaptionFixtureOptions {
  std::string modelDir;  // empty: the installed model
  bool googleKey = true;
  size_t inlineAudioLimit = 0;
  // Between the polls of an uploaded file still being processed.
  std::chrono::milliseconds pollTick{100};
};

class CaptionFixture {
 public:
  explicit CaptionFixture(CaptionFixtureOptions options = {})
      : files_(fileaccess::Manager::New(dir_.folder("data")).value()),
        secrets_(std::make_shared<devhost::MemorySecretStore>()),
        prefs_(std::make_shared<PreferencesService>(files_, secrets_)) {
    fake_.start();
    if (options.googleKey) (void)secrets_->Set("google", fake_.key());
    events_.attachSink(sink_);
    events_.openGate();
    FFmpegSettings settings;
    settings.programPath = dir_.str("app/kadrilux");
    settings.downloadDir = dir_.str("downloads");
    settings.pathValue = std::getenv("PATH");
    ffmpeg_ = std::make_shared<FFmpegService>(events_, settings);
    (void)ffmpeg_->startup();
    FFmpegFixture::awaitDetection(*ffmpeg_);
    service_ = std::make_unique<CaptionService>(
        CaptionServiceDeps{.events = events_, .ffmpeg = ffmpeg_, .prefs = prefs_, .files = files_},
        CaptionServiceSettings{.api = {.base = fake_.base(), .pollTick = options.pollTick},
                               .modelDir = options.modelDir,
                               .inlineAudioLimit = options.inlineAudioLimit});
    service_->bindMethods(methods_);
  }
  ~CaptionFixture() {
    service_->shutdown();
    ffmpeg_->shutdown();
  }

  CaptionService& service() { return *service_; }
  fakeapi::FakeApi& fake() { return fake_; }
  RecordingSink& sink() { return *sink_; }
  TempDir& dir() { return dir_; }
  Result<OrderedJson> call(const std::string& method, const Json& args) {
    return methods_.call("CaptionService", method, args);
  }

 private:
  TempDir dir_;
  ScopedEnv tmpdir_{"TMPDIR", dir_.str()};
  fakeapi::FakeApi fake_;
  fileaccess::Manager files_;
  std::shared_ptr<devhost::MemorySecretStore> secrets_;
  std::shared_ptr<PreferencesService> prefs_;
  FrontendEvents events_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<FFmpegService> ffmpeg_;
  std::unique_ptr<CaptionService> service_;
  MethodTable methods_;
};

inline void runOrFail(const std::vector<std::string>& argv) {
  std::string out;
  ASSERT_EQ(runProgram(argv, &out), 0) << argv[0] << " failed: " << out;
}

inline double mediaSeconds(const std::string& path) {
  std::string out;
  runProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, &out);
  return std::atof(out.c_str());
}

struct SpeechLayout {
  double lead = 0.5;    // before the first word
  double gap = 0.15;    // between words, short enough for one breath
  size_t pauseAfter = SIZE_MAX;  // the index of a word followed by `pause` instead of `gap`
  double pause = 0;
};

// Each word spoken alone by espeak-ng, then laid into one track `layout.gap` seconds after the
// previous one ends (the first after `lead`), so every word's place is known exactly.
// Returns the places; writes a mono WAV.
inline std::vector<PlacedWord> speakWords(const TempDir& dir, const std::vector<std::string>& words,
                                          const std::string& wav, const SpeechLayout& layout = {}) {
  std::vector<PlacedWord> placed;
  std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
  std::string filter, mix;
  double at = layout.lead;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string part = dir.str(fmt::format("word-{}.wav", i));
    // A Klatt voice: the formant voices sound too little like people for the model.
    runOrFail({"espeak-ng", "-v", "en-us+klatt2", "-s", "175", "-w", part, words[i]});
    double length = mediaSeconds(part);
    placed.push_back({words[i], at, at + length});
    argv.insert(argv.end(), {"-i", part});
    filter += fmt::format("[{}:a]adelay={}:all=1[a{}];", i, static_cast<long>(at * 1000), i);
    mix += fmt::format("[a{}]", i);
    at += length + (i == layout.pauseAfter ? layout.pause : layout.gap);
  }
  filter += fmt::format("{}amix=inputs={}:normalize=0:duration=longest,apad=pad_dur=0.5", mix, words.size());
  argv.insert(argv.end(), {"-filter_complex", filter, "-ac", "1", wav});
  runOrFail(argv);
  return placed;
}

// A testsrc picture under the given sound, as long as the sound.
inline void muxUnderVideo(const std::string& wav, const std::string& mp4) {
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-i", wav,
             "-shortest", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", mp4});
}

}  // namespace kx::test
