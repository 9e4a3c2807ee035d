// The Google engine against the fake Generative Language API, with real ffmpeg.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "captions/fixture.h"
#include "core/sha256.h"
#include "fakeapi/google_speech.h"

namespace kx::test {
namespace {

using captions::TimedWord;
using ::testing::HasSubstr;

// Three seconds of tone under a picture.
std::string makeClip(CaptionFixture& f) {
  std::string clip = f.dir().str("tone.mp4");
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3", "-f",
             "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
             "-shortest", clip});
  return clip;
}

TEST(CaptionsGoogle, ReturnsTheModelsWordsAndSendsTheAudioInline) {
  CaptionFixture f;
  std::string clip = makeClip(f);
  auto answer = f.call("Transcribe", {clip, "google"});
  ASSERT_TRUE(answer) << answer.error().message;
  auto expected = fakeapi::GoogleSpeech::defaultWords();
  ASSERT_EQ(answer->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*answer)[i]["text"], expected[i].text);
    EXPECT_DOUBLE_EQ((*answer)[i]["start"].get<double>(), expected[i].start);
    EXPECT_DOUBLE_EQ((*answer)[i]["end"].get<double>(), expected[i].end);
  }

  auto requests = f.fake().requests("generateContent");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1beta/models/gemini-3.1-flash-image:generateContent");
  EXPECT_EQ(requests[0].headerKey, f.fake().key());
  EXPECT_EQ(requests[0].queryKey, "");
  Json body = requests[0].json();
  EXPECT_EQ(body["generationConfig"]["responseMimeType"], "application/json");
  const Json& audio = body["contents"][0]["parts"][1]["inlineData"];
  EXPECT_EQ(audio["mimeType"], "audio/flac");
  auto flac = base64Decode(audio["data"].get<std::string>());
  ASSERT_TRUE(flac);
  EXPECT_EQ(flac->substr(0, 4), "fLaC");
  EXPECT_EQ(f.sink().named("captions:progress").back().payload["percent"], 100);
}

TEST(CaptionsGoogle, RefusesWordsOutOfOrder) {
  CaptionFixture f;
  f.fake().speech().set(fakeapi::SpeechAnswer::NonMonotonic, fakeapi::GoogleSpeech::defaultWords());
  auto words = f.service().Transcribe(makeClip(f), "google");
  ASSERT_FALSE(words);
  EXPECT_THAT(words.error().message, HasSubstr("Google's transcript was refused: word 4 (fake) starts at 0.10, "
                                               "before the word ahead of it"));
}

TEST(CaptionsGoogle, RefusesWordsPastTheEndOfTheClipAndEmptyWords) {
  CaptionFixture f;
  std::string clip = makeClip(f);
  f.fake().speech().set(fakeapi::SpeechAnswer::Words, {{"hello", 0.5, 1.0}, {"later", 2.0, 9.0}});
  EXPECT_THAT(f.service().Transcribe(clip, "google").error().message, HasSubstr("past the end of the clip"));
  f.fake().speech().set(fakeapi::SpeechAnswer::Words, {{"hello", 0.5, 1.0}, {" ", 1.2, 1.4}});
  EXPECT_THAT(f.service().Transcribe(clip, "google").error().message, HasSubstr("word 2 is empty"));
}

TEST(CaptionsGoogle, ARateLimitIsMappedAsForTheOtherGoogleCalls) {
  CaptionFixture f;
  f.fake().speech().set(fakeapi::SpeechAnswer::RateLimited, {});
  auto words = f.service().Transcribe(makeClip(f), "google");
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().message, "rate limited: Resource has been exhausted (e.g. check quota).");
  auto errors = f.sink().named("genai:error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].payload["code"], "RATE_LIMITED");
}

TEST(CaptionsGoogle, WithoutAKeyNothingIsDecodedOrSent) {
  CaptionFixture f({.googleKey = false});
  auto words = f.service().Transcribe(makeClip(f), "google");
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().message, "Google API key not configured — set it in Settings");
  EXPECT_TRUE(f.fake().requests().empty());
  EXPECT_TRUE(f.sink().named("captions:progress").empty());
}

TEST(CaptionsGoogle, AudioOverTheInlineLimitIsRefusedBeforeSending) {
  CaptionFixture f({.inlineAudioLimit = 4096});
  auto words = f.service().Transcribe(makeClip(f), "google");
  ASSERT_FALSE(words);
  EXPECT_THAT(words.error().message, HasSubstr("too long to send to Google"));
  EXPECT_TRUE(f.fake().requests().empty());
}

}  // namespace
}  // namespace kx::test
