#pragma once
// A CaptionService with the real FFmpeg service (found on PATH), the real offline model,
// the fake Google API holding the key, every event kept; and speech made by espeak-ng with
// each word placed where espeak-ng says it spoke it.

#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <espeak-ng/speak_lib.h>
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

struct SpeechLayout {
  double lead = 0.5;   // before the first sentence
  double pause = 2.0;  // between sentences
};

// What espeak-ng said, as it says it: the samples and, from its own word events, where
// each word begins.
struct Utterance {
  std::vector<int16_t> samples;
  std::vector<int> wordStartsMs;
};

inline int collectSpeech(short* wav, int count, espeak_EVENT* events) {
  if (!events) return 0;
  auto* into = static_cast<Utterance*>(events->user_data);
  if (wav && count > 0) into->samples.insert(into->samples.end(), wav, wav + count);
  for (espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type == espeakEVENT_WORD) into->wordStartsMs.push_back(e->audio_position);
  }
  return 0;
}

// The voice the model hears best: with en-us+edward at 175 words a minute, a sentence said
// in one breath comes out with eight or nine of its ten words at their places, wherever it
// sits in the clip; the Klatt voices lose "quick brown fox jumps", and words said one at a
// time are heard as other words with every voice.
inline constexpr const char* kSpeakingVoice = "en-us+edward";

inline int speechRate() {
  static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  return rate;
}

inline Utterance speakInOneBreath(const std::string& sentence) {
  Utterance said;
  if (speechRate() <= 0 || espeak_SetVoiceByName(kSpeakingVoice) != EE_OK) return said;
  espeak_SetSynthCallback(collectSpeech);
  espeak_SetParameter(espeakRATE, 175, 0);
  if (espeak_Synth(sentence.c_str(), sentence.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE,
                   nullptr, &said) != EE_OK) {
    return {};
  }
  espeak_Synchronize();
  return said;
}

// Each sentence spoken by espeak-ng in one breath, the first after `layout.lead` and each
// next one `layout.pause` after the previous ends; every word placed where espeak-ng says it
// began it, until the next begins (the last until its sentence ends). Writes a mono WAV.
inline std::vector<PlacedWord> speakSentences(const std::vector<std::vector<std::string>>& sentences,
                                              const std::string& wav, const SpeechLayout& layout = {}) {
  std::vector<PlacedWord> placed;
  const int rate = speechRate();
  EXPECT_GT(rate, 0) << "espeak-ng did not start";
  if (rate <= 0) return placed;
  auto silence = [&](double seconds) { return std::vector<int16_t>(static_cast<size_t>(seconds * rate), 0); };
  std::vector<int16_t> track = silence(layout.lead);
  for (size_t s = 0; s < sentences.size(); ++s) {
    const auto& words = sentences[s];
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
    Utterance said = speakInOneBreath(text);
    EXPECT_EQ(said.wordStartsMs.size(), words.size()) << "espeak-ng's words for \"" << text << "\"";
    if (said.wordStartsMs.size() != words.size() || said.samples.empty()) return {};
    const double at = static_cast<double>(track.size()) / rate;
    const double end = at + static_cast<double>(said.samples.size()) / rate;
    for (size_t i = 0; i < words.size(); ++i) {
      placed.push_back({words[i], at + said.wordStartsMs[i] / 1000.0,
                        i + 1 < words.size() ? at + said.wordStartsMs[i + 1] / 1000.0 : end});
    }
    track.insert(track.end(), said.samples.begin(), said.samples.end());
    auto gap = silence(s + 1 < sentences.size() ? layout.pause : 0.5);
    track.insert(track.end(), gap.begin(), gap.end());
  }
  std::string raw = wav + ".s16le";
  {
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(track.data()), static_cast<std::streamsize>(track.size() * sizeof(int16_t)));
  }
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", std::to_string(rate), "-ac", "1", "-i", raw, wav});
  return placed;
}

// A testsrc picture under the given sound, as long as the sound.
inline void muxUnderVideo(const std::string& wav, const std::string& mp4) {
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-i", wav,
             "-shortest", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", mp4});
}

}  // namespace kx::test
