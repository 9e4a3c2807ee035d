// The pure rules: recogniser tokens, ffmpeg's input description, transcript checks, the
// Google request and answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "services/captions/audio_source.h"
#include "services/captions/google.h"
#include "services/captions/words.h"

namespace kx::captions {
namespace {

using ::testing::HasSubstr;

// Only text that was really spoken may become a word, so sentence marks, silence and bracketed
// noise tokens give nullopt, which a caller can tell apart from a word.
TEST(CaptionsRules, RecogniserTokensAsWords) {
  EXPECT_EQ(spokenWord("<s>"), std::nullopt);
  EXPECT_EQ(spokenWord("</s>"), std::nullopt);
  EXPECT_EQ(spokenWord("<sil>"), std::nullopt);
  EXPECT_EQ(spokenWord("[NOISE]"), std::nullopt);
  EXPECT_EQ(spokenWord("[SPEECH]"), std::nullopt);
  // PocketSphinx dictionaries number alternative pronunciations in round brackets. The suffix has
  // to go, or "read(2)" would not match the plain "read"; the apostrophe in "don't" stays.
  EXPECT_EQ(spokenWord("read(2)"), "read");
  EXPECT_EQ(spokenWord("don't(3)"), "don't");
  EXPECT_EQ(spokenWord("fox"), "fox");
}

TEST(CaptionsRules, ReadsFfmpegsInputDescription) {
  // Hours, minutes and seconds are added up as seconds: 1 * 60 + 2.5 = 62.5.
  EXPECT_DOUBLE_EQ(*readHeaderLine("  Duration: 00:01:02.50, start: 0.000000, bitrate: 128 kb/s").duration, 62.5);
  EXPECT_DOUBLE_EQ(*readHeaderLine("  Duration: 02:00:00.00, bitrate: N/A").duration, 7200);
  // A length ffmpeg doesn't know leaves the optional empty instead of giving 0.
  EXPECT_FALSE(readHeaderLine("  Duration: N/A, start: 0.000000, bitrate: N/A").duration);
  EXPECT_TRUE(readHeaderLine("  Stream #0:1[0x2](eng): Audio: aac (LC), 44100 Hz, stereo").audioStream);
  EXPECT_FALSE(readHeaderLine("  Stream #0:0(und): Video: h264, yuv420p, 320x240").audioStream);
  // The word "Audio:" alone isn't enough; the line must describe a stream.
  EXPECT_FALSE(readHeaderLine("Audio: nothing").audioStream);
}

TEST(CaptionsRules, TranscriptChecks) {
  const double clip = 5;
  EXPECT_TRUE(checkWords({}, clip));
  // Words may touch (0.5 ends one and starts the next), and an end 0.02 s past the 5 s clip is
  // still accepted, while 6 is refused below.
  EXPECT_TRUE(checkWords({{"a", 0, 0.5}, {"b", 0.5, 1}, {"c", 4.5, 5.02}}, clip));
  EXPECT_THAT(checkWords({{"a", 1, 0.5}}, clip).error().message, HasSubstr("word 1 (a) has times out of order"));
  EXPECT_THAT(checkWords({{"a", -1, 0.5}}, clip).error().message, HasSubstr("out of order"));
  // Comparisons with NaN are false, so a check that only looked for start > end would let this one
  // through.
  EXPECT_THAT(checkWords({{"a", std::nan(""), 0.5}}, clip).error().message, HasSubstr("out of order"));
  EXPECT_THAT(checkWords({{"a", 1, 2}, {"b", 0.5, 3}}, clip).error().message, HasSubstr("before the word ahead"));
  EXPECT_THAT(checkWords({{"a", 1, 6}}, clip).error().message, HasSubstr("past the end of the clip"));
  EXPECT_THAT(checkWords({{"", 1, 2}}, clip).error().message, HasSubstr("word 1 is empty"));
}

// Wraps the text in the nesting of a Gemini answer. The transcript is JSON held inside a JSON
// string, so the reader has to parse twice.
std::string answerWith(const std::string& text) {
  return Json{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}}.dump();
}

TEST(CaptionsRules, ReadsGooglesAnswerStrictly) {
  auto words = readGoogleWords(answerWith(R"({"words":[{"text":"hi","start":0.5,"end":1}]})"));
  ASSERT_TRUE(words) << words.error().message;
  ASSERT_EQ(words->size(), 1u);
  EXPECT_EQ((*words)[0].text, "hi");
  EXPECT_EQ((*words)[0].start, 0.5);
  // No words is a valid answer, not an error.
  EXPECT_TRUE(readGoogleWords(answerWith(R"({"words":[]})"))->empty());
  EXPECT_THAT(readGoogleWords(answerWith("not json")).error().message, HasSubstr("the transcript is not JSON"));
  // A quoted number is refused, not converted.
  EXPECT_THAT(readGoogleWords(answerWith(R"({"words":[{"text":"hi","start":"0.5","end":1}]})")).error().message,
              HasSubstr("member \"start\" is not a number"));
  EXPECT_THAT(readGoogleWords(R"({"candidates":[]})").error().message, HasSubstr("the answer holds no text"));
}

TEST(CaptionsRules, TheRequestAsksForJsonWithTheAudioInline) {
  Json body = googleTranscriptionBody("QUJD", "audio/flac");
  EXPECT_EQ(body["contents"][0]["parts"][1]["inlineData"], (Json{{"mimeType", "audio/flac"}, {"data", "QUJD"}}));
  EXPECT_THAT(body["contents"][0]["parts"][0]["text"].get<std::string>(), HasSubstr("word by word"));
  EXPECT_EQ(body["generationConfig"]["responseMimeType"], "application/json");
  EXPECT_EQ(body["generationConfig"]["responseSchema"]["properties"]["words"]["type"], "ARRAY");
}

}  // namespace
}  // namespace kx::captions
