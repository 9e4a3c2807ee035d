// The Google engine against the fake Generative Language API, with real ffmpeg.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "captions/fixture.h"
#include "core/sha256.h"
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "fakeapi/google_files.h"
#include "fakeapi/google_speech.h"

namespace kx::test {
namespace {

using captions::TimedWord;
using ::testing::HasSubstr;

// Three seconds of tone under a picture.
std::string makeClip(CaptionFixture& f) {
  std::string clip = f.dir().str("tone.mp4");
  // Both inputs are cut at three seconds, the clip length that the word times in the tests below
  // are measured against.
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3", "-f",
             "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
             "-shortest", clip});
  return clip;
}

// The fixture's inline limit is left at 0 here, and the audio is still expected inside the request
// with no upload started, so 0 does not mean that everything is uploaded.
TEST(CaptionsGoogle, ReturnsTheModelsWordsAndSendsTheAudioInline) {
  CaptionFixture f;
  std::string clip = makeClip(f);
  // Goes through the method table with positional JSON arguments, as a bound method is called,
  // while the other tests call the service directly. This also covers the JSON form of the words:
  // text, start and end.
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
  // The key belongs in the header; in the query it would become part of the request's address.
  EXPECT_EQ(requests[0].queryKey, "");
  Json body = requests[0].json();
  EXPECT_EQ(body["generationConfig"]["responseMimeType"], "application/json");
  // The audio is the second part of the message, and the upload test looks for its file reference
  // at the same index.
  const Json& audio = body["contents"][0]["parts"][1]["inlineData"];
  EXPECT_EQ(audio["mimeType"], "audio/flac");
  auto flac = base64Decode(audio["data"].get<std::string>());
  ASSERT_TRUE(flac);
  // The first four bytes of a FLAC stream, which shows that the payload really is FLAC and not
  // just labelled so.
  EXPECT_EQ(flac->substr(0, 4), "fLaC");
  EXPECT_EQ(f.sink().named("captions:progress").back().payload["percent"], 100);
  EXPECT_TRUE(f.fake().requests("upload-start").empty());
}

TEST(CaptionsGoogle, RefusesWordsOutOfOrder) {
  CaptionFixture f;
  f.fake().speech().set(fakeapi::SpeechAnswer::NonMonotonic, fakeapi::GoogleSpeech::defaultWords());
  auto words = f.service().Transcribe(makeClip(f), "google");
  ASSERT_FALSE(words);
  // Words are numbered from 1 in these messages, and the offending word is quoted with its start
  // time.
  EXPECT_THAT(words.error().message, HasSubstr("Google's transcript was refused: word 4 (fake) starts at 0.10, "
                                               "before the word ahead of it"));
}

TEST(CaptionsGoogle, RefusesWordsPastTheEndOfTheClipAndEmptyWords) {
  CaptionFixture f;
  std::string clip = makeClip(f);
  // The second word starts inside the three-second clip but ends at 9.0, so checking starts alone
  // would let it through.
  f.fake().speech().set(fakeapi::SpeechAnswer::Words, {{"hello", 0.5, 1.0}, {"later", 2.0, 9.0}});
  EXPECT_THAT(f.service().Transcribe(clip, "google").error().message, HasSubstr("past the end of the clip"));
  // A text of one space counts as empty. The first word is valid, so the refusal has to name word
  // 2.
  f.fake().speech().set(fakeapi::SpeechAnswer::Words, {{"hello", 0.5, 1.0}, {" ", 1.2, 1.4}});
  EXPECT_THAT(f.service().Transcribe(clip, "google").error().message, HasSubstr("word 2 is empty"));
}

TEST(CaptionsGoogle, ARateLimitIsMappedAsForTheOtherGoogleCalls) {
  CaptionFixture f;
  f.fake().speech().set(fakeapi::SpeechAnswer::RateLimited, {});
  auto words = f.service().Transcribe(makeClip(f), "google");
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().message, "rate limited: Resource has been exhausted (e.g. check quota).");
  // The failure is reported twice over: as the call's error and as exactly one event with a code
  // the page can act on.
  auto errors = f.sink().named("genai:error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].payload["code"], "RATE_LIMITED");
}

TEST(CaptionsGoogle, WithoutAKeyNothingIsDecodedOrSent) {
  CaptionFixture f({.googleKey = false});
  auto words = f.service().Transcribe(makeClip(f), "google");
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().message, "Google API key not configured — set it in AI Generate → API Keys");
  // No request of any kind and no progress event: the missing key has to be noticed before the
  // audio is extracted, since extraction reports progress.
  EXPECT_TRUE(f.fake().requests().empty());
  EXPECT_TRUE(f.sink().named("captions:progress").empty());
}

// Audio over this goes by the files upload: a three-second tone is some tens of KiB of FLAC.
constexpr size_t kSmallInlineLimit = 4096;

// Spilled audio the run left behind in the private temporary folder (TMPDIR is the test's own).
std::vector<std::string> spilledLeft(CaptionFixture& f) {
  std::vector<std::string> left;
  // Walks the fixture's whole folder and matches on the file name's prefix, so a spill file under
  // another prefix would go unnoticed here.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(f.dir().str())) {
    if (entry.path().filename().string().starts_with("kadrilux-audio-")) left.push_back(entry.path().string());
  }
  return left;
}

// Follows one upload through its four requests: the start, which declares the type and length; the
// bytes; the transcription, which refers to the file by its address; and the delete.
TEST(CaptionsGoogle, AudioOverTheInlineLimitGoesByTheFilesUploadWhichIsDeletedAfterwards) {
  CaptionFixture f({.inlineAudioLimit = kSmallInlineLimit});
  auto words = f.service().Transcribe(makeClip(f), "google");
  ASSERT_TRUE(words) << words.error().message;
  EXPECT_EQ(words->size(), fakeapi::GoogleSpeech::defaultWords().size());

  auto starts = f.fake().requests("upload-start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].path, "/upload/v1beta/files");
  EXPECT_EQ(starts[0].headerKey, f.fake().key());
  EXPECT_EQ(starts[0].header("X-Goog-Upload-Protocol"), "resumable");
  EXPECT_EQ(starts[0].header("X-Goog-Upload-Command"), "start");
  EXPECT_EQ(starts[0].header("X-Goog-Upload-Header-Content-Type"), "audio/flac");
  EXPECT_EQ(starts[0].json(), (Json{{"file", {{"display_name", "kadrilux-transcription"}}}}));

  auto uploads = f.fake().requests("upload");
  ASSERT_EQ(uploads.size(), 1u);
  // The start request carries the key, but the bytes go to an address taken from Google's answer,
  // so the key must be absent from header, query and body alike.
  EXPECT_EQ(uploads[0].headerKey, "");
  EXPECT_EQ(uploads[0].queryKey, "");
  EXPECT_EQ(uploads[0].body.find(f.fake().key()), std::string::npos);
  EXPECT_EQ(uploads[0].header("X-Goog-Upload-Command"), "upload, finalize");
  EXPECT_GT(uploads[0].body.size(), kSmallInlineLimit);
  // The length promised at the start has to equal the length actually sent.
  EXPECT_EQ(uploads[0].header("Content-Length"), starts[0].header("X-Goog-Upload-Header-Content-Length"));
  EXPECT_EQ(uploads[0].body.substr(0, 4), "fLaC");

  auto asked = f.fake().requests("generateContent");
  ASSERT_EQ(asked.size(), 1u);
  Json body = asked[0].json();
  const Json& part = body["contents"][0]["parts"][1];
  EXPECT_FALSE(part.contains("inlineData"));
  // The file's address replaces the inline data; a part holding both would send the audio twice.
  EXPECT_EQ(part["fileData"], (Json{{"mimeType", "audio/flac"}, {"fileUri", f.fake().base() + "/files/audio-1"}}));

  auto deleted = f.fake().requests("delete-file");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].path, "/v1beta/files/audio-1");
  EXPECT_EQ(deleted[0].headerKey, f.fake().key());
  // The delete request alone proves little, so the fake's store and the temporary folder are
  // checked as well.
  EXPECT_TRUE(f.fake().files().stored().empty());
  EXPECT_TRUE(spilledLeft(f).empty());
  std::vector<std::string> stages;
  for (const auto& event : f.sink().named("captions:progress")) stages.push_back(event.payload["stage"]);
  // A superset match: repeated or additional stages are allowed, and their order is not checked.
  EXPECT_THAT(stages, ::testing::IsSupersetOf({"extracting audio", "uploading audio", "waiting for Google",
                                               "reading the transcript"}));
}

TEST(CaptionsGoogle, AFileStillProcessingIsPolledUntilActive) {
  CaptionFixture f({.inlineAudioLimit = kSmallInlineLimit});
  f.fake().files().set({.processingPolls = 2});  // the upload's answer and the first poll's
  auto words = f.service().Transcribe(makeClip(f), "google");
  ASSERT_TRUE(words) << words.error().message;
  // With a count of 2, the upload's answer and the first poll say the file is processing and the
  // second poll says it is active, which makes two polls and then one transcription request.
  auto polls = f.fake().requests("file");
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_EQ(polls[1].path, "/v1beta/files/audio-1");
  EXPECT_EQ(polls[1].headerKey, f.fake().key());
  EXPECT_EQ(f.fake().requests("generateContent").size(), 1u);
  EXPECT_TRUE(f.fake().files().stored().empty());
}

// Each case breaks a different step and expects its own message. Cleanup is checked the same way
// for all: one delete if a file was accepted, none otherwise, and no stored file or spilled audio
// left.
TEST(CaptionsGoogle, EachStepOfTheUploadFailsClearlyAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(fakeapi::FakeApi&)> arrange;
    const char* error;
    bool fileCreated;  // Google named a file, which must then be deleted
  };
  const std::vector<Case> cases = {
      {"start refused",
       [](auto& fake) { fake.script("upload-start", {fakeapi::Reply::error(403, "No.", "PERMISSION_DENIED")}); },
       "forbidden: No.", false},
      {"bytes refused",
       [](auto& fake) { fake.script("upload", {fakeapi::Reply::error(400, "Too big.", "INVALID_ARGUMENT")}); },
       "invalid request: Too big.", false},
      {"upload address on another host", [](auto& fake) { fake.files().set({.foreignUpload = true}); },
       "Google named an upload address on another host", false},
      {"file name not a plain id",
       [](auto& fake) {
         // A name with ".." would point outside the files collection once put into a request path.
         // It is refused before use, so no delete is expected for it either.
         fake.script("upload", {fakeapi::Reply::json({{"file",
                                                       {{"name", "files/../models"},
                                                        {"uri", "u"},
                                                        {"mimeType", "audio/flac"},
                                                        {"state", "ACTIVE"}}}})});
       },
       "is not \"files/\" and a plain id", false},
      {"processing failed", [](auto& fake) { fake.files().set({.fails = true}); },
       "Google could not process the file", true},
      {"poll refused",
       [](auto& fake) {
         // One processing answer is needed to make the client poll at all; the scripted error then
         // meets that first poll.
         fake.files().set({.processingPolls = 1});
         fake.script("file", {fakeapi::Reply::error(500, "Oops.", "INTERNAL")});
       },
       "API error (500, INTERNAL): Oops.", true},
      {"transcription rate limited",
       [](auto& fake) { fake.speech().set(fakeapi::SpeechAnswer::RateLimited, {}); }, "rate limited", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so that request counts and scripted replies start from nothing.
    CaptionFixture f({.inlineAudioLimit = kSmallInlineLimit});
    std::string clip = makeClip(f);
    // Arranged after the clip is made and before the call, since the scripted replies have to be
    // in place when the first request goes out.
    c.arrange(f.fake());
    auto words = f.service().Transcribe(clip, "google");
    ASSERT_FALSE(words);
    EXPECT_THAT(words.error().message, HasSubstr(c.error));
    EXPECT_EQ(f.fake().requests("delete-file").size(), c.fileCreated ? 1u : 0u);
    EXPECT_TRUE(f.fake().files().stored().empty());
    EXPECT_TRUE(spilledLeft(f).empty());
    // Cases that stop before the bytes are sent have no uploads to look at, and the loop then
    // passes without checking anything.
    for (const auto& upload : f.fake().requests("upload")) EXPECT_EQ(upload.headerKey, "");
  }
  // The refused address was never sent anything.
  CaptionFixture f({.inlineAudioLimit = kSmallInlineLimit});
  f.fake().files().set({.foreignUpload = true});
  ASSERT_FALSE(f.service().Transcribe(makeClip(f), "google"));
  // "upload" counts the requests that carry bytes; the start request is logged under its own name
  // and is not what this checks.
  EXPECT_TRUE(f.fake().requests("upload").empty());
}

// Cancels once `reached` holds, from another thread, as the page's Cancel would.
void cancelWhen(CaptionFixture& f, const std::function<bool()>& reached, const std::string& clip) {
  // `reached` runs on this second thread while Transcribe blocks the test's own thread, so it may
  // only read what can be read during a run. It is asked every 5 ms.
  std::jthread canceller([&](std::stop_token stop) {
    while (!stop.stop_requested() && !reached()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(f.service().Cancel());
  });
  auto words = f.service().Transcribe(clip, "google");
  // If Transcribe returns before `reached` holds, this ends the waiting loop; otherwise joining
  // the thread at the end of the function would hang.
  canceller.request_stop();
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().message, "transcription cancelled");
}

TEST(CaptionsGoogle, CancelEndsTheUploadAndTheWaitLeavingNothingBehind) {
  {
    CaptionFixture f({.inlineAudioLimit = kSmallInlineLimit});
    std::string clip = makeClip(f);
    // The bytes request gets no answer, so the cancel has to break off a transfer in progress
    // instead of waiting for it to finish.
    f.fake().script("upload", {fakeapi::Reply{.hang = true}});
    cancelWhen(f, [&] { return !f.fake().requests("upload").empty(); }, clip);
    EXPECT_TRUE(f.fake().requests("generateContent").empty());
    EXPECT_TRUE(spilledLeft(f).empty());
  }
  {
    CaptionFixture f({.inlineAudioLimit = kSmallInlineLimit});
    std::string clip = makeClip(f);
    // At the fixture's 100 ms between polls, 1000 processing answers last about 100 seconds, so
    // the cancel lands during the wait and not after it.
    f.fake().files().set({.processingPolls = 1000});
    // Once the upload's answer has named the file: before that the client cannot know it.
    cancelWhen(f, [&] {
      for (const auto& event : f.sink().named("captions:progress")) {
        if (event.payload["stage"] == "waiting for Google") return true;
      }
      return false;
    }, clip);
    // By now the file exists at Google, so the cancelled run must still send its delete.
    EXPECT_EQ(f.fake().requests("delete-file").size(), 1u);
    EXPECT_TRUE(f.fake().files().stored().empty());
    EXPECT_TRUE(spilledLeft(f).empty());
  }
}

}  // namespace
}  // namespace kx::test
