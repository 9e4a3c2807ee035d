// The offline engine on real speech (espeak-ng), real ffmpeg and the real PocketSphinx model.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

#include "captions/fixture.h"

namespace kx::test {
namespace {

using captions::TimedWord;
using ::testing::HasSubstr;

constexpr double kTolerance = 0.3;

// Heard where it was spoken: it starts near where espeak-ng began the word and is over by
// the time the next word begins (the last by the end of its sentence).
bool near(const TimedWord& heard, const PlacedWord& spoken) {
  return heard.text == spoken.text && std::abs(heard.start - spoken.start) <= kTolerance &&
         heard.end <= spoken.end + kTolerance;
}

TEST(CaptionsOffline, RecognisesMostWordsOfASpokenSentenceAtTheirPlaces) {
  CaptionFixture f;
  std::string wav = f.dir().str("speech.wav"), clip = f.dir().str("speech.mp4");
  auto placed = speakSentences({kSentence}, wav);
  ASSERT_EQ(placed.size(), kSentence.size());
  muxUnderVideo(wav, clip);

  auto answer = f.call("Transcribe", {clip, "offline"});
  ASSERT_TRUE(answer) << answer.error().message;
  auto heard = answer->get<std::vector<TimedWord>>();
  std::string said;
  for (const auto& w : heard) said += fmt::format("{} {:.2f}-{:.2f}; ", w.text, w.start, w.end);

  for (const auto& p : placed) said += fmt::format("[{} {:.2f}-{:.2f}] ", p.text, p.start, p.end);
  int found = 0;
  for (const auto& spoken : placed) {
    if (std::ranges::any_of(heard, [&](const TimedWord& w) { return near(w, spoken); })) ++found;
  }
  // The Debian en-us model hears eight or nine of the ten words of espeak-ng's own speech
  // (en-us+edward, the sentence in one breath); seven leaves a word of slack, and fewer
  // means the engine got worse.
  EXPECT_GE(found, 7) << "heard: " << said;
  // A word of the sentence that was heard is heard where it was said.
  for (const auto& w : heard) {
    if (std::ranges::find(kSentence, w.text) == kSentence.end()) continue;
    EXPECT_TRUE(std::ranges::any_of(placed, [&](const PlacedWord& p) { return near(w, p); }))
        << w.text << " at " << w.start << " is far from where it was spoken; heard: " << said;
  }
  for (size_t i = 1; i < heard.size(); ++i) EXPECT_GE(heard[i].start, heard[i - 1].end) << said;

  auto progress = f.sink().named("captions:progress");
  ASSERT_GE(progress.size(), 3u);
  double last = -1;
  for (const auto& e : progress) {
    double percent = e.payload["percent"].get<double>();
    EXPECT_GE(percent, last);
    last = percent;
  }
  EXPECT_EQ(progress.back().payload["percent"], 100);
  EXPECT_EQ(progress.back().payload["stage"], "done");
  EXPECT_TRUE(std::ranges::any_of(progress, [](const auto& e) { return e.payload["stage"] == "recognising speech"; }));
}

// Every utterance after the first is placed by its own start: the sentence said twice
// with a pause between, so the second is decoded on its own, is heard where it was said.
TEST(CaptionsOffline, WordsAfterAPauseAreHeardWhereTheyWereSaid) {
  CaptionFixture f;
  std::string wav = f.dir().str("twice.wav"), clip = f.dir().str("twice.mp4");
  auto placed = speakSentences({kSentence, kSentence}, wav, {.pause = 2.0});
  ASSERT_EQ(placed.size(), 2 * kSentence.size());
  muxUnderVideo(wav, clip);

  auto heard = f.service().Transcribe(clip, "offline");
  ASSERT_TRUE(heard) << heard.error().message;
  std::string said;
  for (const auto& w : *heard) said += fmt::format("{} {:.2f}-{:.2f}; ", w.text, w.start, w.end);
  auto foundIn = [&](size_t from, size_t to) {
    int found = 0;
    for (size_t i = from; i < to; ++i) {
      if (std::ranges::any_of(*heard, [&](const TimedWord& w) { return near(w, placed[i]); })) ++found;
    }
    return found;
  };
  // Each copy is decoded on its own and hears its words as the single sentence does (a
  // word of it may go either way); misplaced, the second copy would match none.
  EXPECT_GE(foundIn(0, kSentence.size()), 5) << "heard: " << said;
  EXPECT_GE(foundIn(kSentence.size(), placed.size()), 5) << "heard: " << said;
  for (size_t i = 1; i < heard->size(); ++i) EXPECT_GE((*heard)[i].start, (*heard)[i - 1].end) << said;
}

TEST(CaptionsOffline, AClipWithoutSoundIsRefusedInItsOwnWords) {
  CaptionFixture f;
  std::string clip = f.dir().str("mute.mp4");
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v",
             "libx264", "-preset", "ultrafast", clip});
  auto words = f.service().Transcribe(clip, "offline");
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().message, "this file has no audio track to transcribe");
}

TEST(CaptionsOffline, SilenceGivesNoWords) {
  CaptionFixture f;
  std::string clip = f.dir().str("quiet.mp4");
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=5", "-f",
             "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "5", "-c:v", "libx264", "-preset", "ultrafast",
             "-c:a", "aac", clip});
  auto words = f.service().Transcribe(clip, "offline");
  ASSERT_TRUE(words) << words.error().message;
  EXPECT_TRUE(words->empty());
  EXPECT_EQ(f.sink().named("captions:progress").back().payload["percent"], 100);
}

TEST(CaptionsOffline, CancelStopsALongTranscription) {
  CaptionFixture f;
  // Twenty minutes of sound that never pauses: the decoder works all the way through.
  std::string longAudio = f.dir().str("long.flac");
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=220:duration=1200:sample_rate=16000",
             "-af", "volume=0.5", longAudio});
  auto running = std::async(std::launch::async, [&] { return f.service().Transcribe(longAudio, "offline"); });
  // Under way once the decoder has taken some of it.
  while (f.sink().named("captions:progress").size() < 2 &&
         running.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
  }
  ASSERT_NE(running.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "ended before it was cancelled";
  ASSERT_TRUE(f.service().Cancel());
  auto words = running.get();
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().message, "transcription cancelled");
  EXPECT_NE(f.sink().named("captions:progress").back().payload["percent"], 100);
  // The slot is free again.
  std::string clip = f.dir().str("short.wav");
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "1", clip});
  EXPECT_TRUE(f.service().Transcribe(clip, "offline"));
}

TEST(CaptionsOffline, AMissingModelNamesThePackageToInstall) {
  TempDir empty;
  CaptionFixture f({.modelDir = empty.str()});
  std::string clip = f.dir().str("short.wav");
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", clip});
  auto words = f.service().Transcribe(clip, "offline");
  ASSERT_FALSE(words);
  EXPECT_THAT(words.error().message, HasSubstr("pocketsphinx-en-us"));
}

TEST(CaptionsOffline, RefusesWhatIsNotAMediaFile) {
  CaptionFixture f;
  EXPECT_THAT(f.service().Transcribe(f.dir().str("absent.mp4"), "offline").error().message,
              HasSubstr("no such file"));
  EXPECT_THAT(f.service().Transcribe(f.dir().str(), "offline").error().message, HasSubstr("not a media file"));
  EXPECT_EQ(f.service().Transcribe("", "offline").error().message, "missing media path");
}

TEST(CaptionsOffline, AnUnknownEngineIsRefused) {
  CaptionFixture f;
  auto words = f.call("Transcribe", {f.dir().str("any.mp4"), "whisper"});
  ASSERT_FALSE(words);
  EXPECT_THAT(words.error().message, HasSubstr("unknown transcription engine \"whisper\""));
}

}  // namespace
}  // namespace kx::test
