// GenerateOmniVideo and EditOmniVideo against the fake API, with real files: the request
// the fake receives, the saved video and its record, the events, the conversation store,
// and every way a job ends.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/files.h"
#include "core/sha256.h"
#include "fakeapi/google_omni.h"
#include "fixture.h"
#include "services/genai/omni.h"
#include "services/provenance/receipt.h"
#include "support/scoped_env.h"

namespace kx::genai {
namespace {

namespace fs = std::filesystem;
using fakeapi::OmniScript;
using fakeapi::Reply;
using Delivery = fakeapi::OmniScript::Delivery;

// HOME and TMPDIR of the test's own, set before the service exists: the conversation store
// lands inside them, and the videos earlier versions saved in the temporary folder.
struct OmniEnvironment {
  test::TempDir root;
  test::ScopedEnv home{"HOME", root.folder("home")};
  test::ScopedEnv tmp{"TMPDIR", root.folder("tmp")};
};

class OmniTest : public ::testing::Test {
 protected:
  OmniVideos& omni() { return f_.service().omni(); }
  fakeapi::FakeApi& fake() { return f_.fake(); }
  OmniScript& script() { return script_; }
  void useScript(OmniScript s) { fake().omni().setScript(std::move(s)); }

  std::string input(const std::string& name, const std::string& bytes) { return f_.writeInput(name, bytes); }
  // Where earlier versions saved the videos.
  static std::string temporaryFolder() { return privateTempDir().value() + "/kadrilux-genai"; }
  // Every file the calls saved, records included, in the generated-output store or in the
  // temporary folder.
  std::vector<std::string> savedFiles() {
    std::vector<std::string> names = f_.storedFiles();
    if (!fs::exists(temporaryFolder())) return names;
    for (const auto& entry : fs::directory_iterator(temporaryFolder())) names.push_back(entry.path().string());
    return names;
  }
  std::vector<std::string> errorMessages() {
    std::vector<std::string> out;
    for (const auto& e : f_.sink().named("omni:error")) out.push_back(e.payload["message"]);
    return out;
  }
  std::vector<std::string> phases() {
    std::vector<std::string> out;
    for (const auto& e : f_.sink().named("omni:progress")) {
      std::string phase = e.payload["phase"];
      if (out.empty() || out.back() != phase) out.push_back(phase);
    }
    return out;
  }
  // The body of the last submission the fake received.
  Json lastSubmission(const std::string& route = "predictLongRunning") {
    auto requests = fake().requests(route);
    return requests.empty() ? Json() : requests.back().json();
  }
  Json lastParts(const std::string& route = "predictLongRunning") {
    return lastSubmission(route)["instances"][0]["contents"][0]["parts"];
  }
  void setAvatar(const std::string& image, const std::string& voice) {
    ASSERT_TRUE(f_.service().api().prefs().SetOmniSettings(
        {.defaultAspectRatio = "9:16", .defaultDuration = 10, .avatarEnabled = true,
         .avatarRefImagePath = image, .avatarRefAudioPath = voice}));
  }
  Result<OmniGenerateResult> generate(std::string prompt, std::vector<OmniReference> references = {}) {
    return omni().GenerateOmniVideo({.prompt = std::move(prompt), .references = std::move(references)});
  }

  OmniEnvironment env_;
  test::GenAIFixture f_;
  OmniScript script_;
};

TEST_F(OmniTest, GenerationSavesTheVideoWithItsRecordAndStartsAConversation) {
  std::string picture = input("cat.jpg", "jpeg bytes");
  std::string voice = input("voice.M4A", "voice bytes");
  auto result = omni().GenerateOmniVideo({.prompt = "a cat sings",
                                          .references = {{.kind = "image", .filePath = picture},
                                                         {.kind = "text", .text = "in the rain"},
                                                         {.kind = "audio", .filePath = voice}},
                                          .negativePrompt = "blur"});
  ASSERT_TRUE(result) << result.error().message;

  // What was sent: the key only in the header, the parts in order, the defaults applied.
  auto requests = fake().requests();
  ASSERT_GE(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.headerKey, fake().key()) << r.path;
    EXPECT_EQ(r.queryKey, "") << r.path;
  }
  EXPECT_EQ(requests.front().path, "/v1beta/models/gemini-omni-flash:predictLongRunning");
  EXPECT_EQ(lastSubmission(), Json::parse(R"({
    "instances": [{"contents": [{"role": "user", "parts": [
      {"text": "a cat sings"},
      {"inlineData": {"mimeType": "image/jpeg", "data": ")" + base64Encode("jpeg bytes") + R"("}},
      {"text": "in the rain"},
      {"inlineData": {"mimeType": "audio/mp4", "data": ")" + base64Encode("voice bytes") + R"("}}]}]}],
    "parameters": {"aspectRatio": "9:16", "durationSeconds": 10, "personGeneration": "allow_adult",
                   "negativePrompt": "blur"}})"));

  // What was saved: the provider's bytes, in a folder of its own in the generated-output
  // store (which outlives a reboot, unlike the temporary folder), with the record beside.
  EXPECT_EQ(fs::path(result->filePath).parent_path().parent_path(), fs::path(f_.outputRoot()));
  EXPECT_TRUE(fs::path(result->filePath).parent_path().filename().string().starts_with("kadrilux-genai-"));
  EXPECT_TRUE(fs::path(result->filePath).filename().string().starts_with("omni_"));
  EXPECT_EQ(result->mimeType, "video/mp4");
  EXPECT_EQ(result->turnIndex, 0);
  auto delivered = fakeapi::Videos::bytes(*fake().videos().find(fake().omni().lastVideo()));
  EXPECT_EQ(test::readAll(result->filePath), delivered);
  struct stat st {};
  ASSERT_EQ(::stat(result->filePath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  auto receipt = provenance::parseReceipt(test::readAll(provenance::recordFileOf(result->filePath)), "record");
  ASSERT_TRUE(receipt) << receipt.error().message;
  EXPECT_EQ(receipt->ai_origin, "Google Gemini Omni");
  EXPECT_EQ(receipt->operation, "provider response saved byte-for-byte");
  EXPECT_EQ(receipt->credentials, "unsigned local record; embedded provider credentials and watermarks not verified");
  EXPECT_EQ(receipt->output_sha256, sha256Hex(delivered));
  EXPECT_TRUE(receipt->sources.empty());

  // What was told and stored.
  EXPECT_EQ(phases(), (std::vector<std::string>{"preparing", "submitting", "generating", "polling", "downloading", "done"}));
  auto done = f_.sink().named("omni:progress").back().payload;
  EXPECT_EQ(dumpJson(done), R"({"conversationId":")" + result->conversationId +
                                R"(","phase":"done","percent":100,"message":"Done","status":"Done","done":true})");
  auto complete = f_.sink().named("omni:turn-complete");
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(dumpJson(complete[0].payload), R"({"conversationId":")" + result->conversationId +
                                               R"(","turnIndex":0,"resultPath":")" + result->filePath + R"("})");
  EXPECT_TRUE(errorMessages().empty());
  auto stored = omni().store().get(result->conversationId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->prompt, "a cat sings");
  EXPECT_EQ(stored->aspectRatio, "9:16");
  EXPECT_EQ(stored->durationSec, 10);
  EXPECT_EQ(stored->references.size(), 3u);
  ASSERT_EQ(stored->turns.size(), 1u);
  EXPECT_EQ(stored->turns[0].resultPath, result->filePath);
  EXPECT_EQ(omni().store().path(), env_.root.str("home") + "/.config/kadrilux/omni-conversations.json");
}

TEST_F(OmniTest, DefaultsAndPromptlessRequestsAreSentAsTheyShouldBe) {
  std::string voice = input("voice.mp3", "mp3");
  struct Case {
    int duration;
    std::string aspect;
    int sentDuration;
    std::string sentAspect;
  } cases[] = {{0, "", 10, "9:16"}, {12, "16:9", 10, "16:9"}, {1, "1:1", 1, "1:1"}, {10, "9:16", 10, "9:16"}, {-3, "", 10, "9:16"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration);
    auto result = omni().GenerateOmniVideo({.references = {{.kind = "audio", .filePath = voice}},
                                            .durationSec = c.duration, .aspectRatio = c.aspect});
    ASSERT_TRUE(result) << result.error().message;
    auto sent = lastSubmission();
    EXPECT_EQ(sent["parameters"]["durationSeconds"], c.sentDuration);
    EXPECT_EQ(sent["parameters"]["aspectRatio"], c.sentAspect);
    EXPECT_FALSE(sent["parameters"].contains("negativePrompt"));
    EXPECT_EQ(lastParts(), Json::parse(R"([{"text": ""}, {"inlineData": {"mimeType": "audio/mpeg", "data": "bXAz"}}])"));
  }
}

TEST_F(OmniTest, SixImagesAreRefusedBeforeAnyFileIsReadOrAnythingSent) {
  // None of these files exists: refused on the count, the files are never looked at.
  std::vector<OmniReference> six(6, OmniReference{.kind = "image", .filePath = "/nonexistent/picture.png"});
  auto result = omni().GenerateOmniVideo({.prompt = "p", .references = six, .conversationId = "conv_9"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Omni accepts at most 5 image references (got 6)");
  EXPECT_TRUE(fake().requests().empty());
  auto errors = f_.sink().named("omni:error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(dumpJson(errors[0].payload),
            R"json({"conversationId":"conv_9","message":"Omni accepts at most 5 image references (got 6)"})json");
  EXPECT_TRUE(savedFiles().empty());
}

TEST_F(OmniTest, FiveImagesAndTheAvatarSendSixImagesAndTheAvatarFlag) {
  std::string picture = input("p.webp", "webp");
  setAvatar(input("me.gif", "gif"), input("me.ogg", "ogg"));
  std::vector<OmniReference> five(5, OmniReference{.kind = "image", .filePath = picture});
  auto result = omni().GenerateOmniVideo({.prompt = "me", .references = five, .useAvatar = true});
  ASSERT_TRUE(result) << result.error().message;
  auto content = lastSubmission()["instances"][0]["contents"][0];
  EXPECT_EQ(content["avatar"], true);
  auto parts = content["parts"];
  ASSERT_EQ(parts.size(), 8u);
  EXPECT_EQ(parts[5]["inlineData"]["mimeType"], "image/webp");
  EXPECT_EQ(parts[6]["inlineData"], Json::parse(R"({"mimeType": "image/gif", "data": "Z2lm"})"));
  EXPECT_EQ(parts[7]["inlineData"], Json::parse(R"({"mimeType": "audio/ogg", "data": "b2dn"})"));

  // Without asking for it, the enabled avatar stays out.
  ASSERT_TRUE(generate("me", {five[0]}));
  EXPECT_FALSE(lastSubmission()["instances"][0]["contents"][0].contains("avatar"));
  EXPECT_EQ(lastParts().size(), 2u);
}

TEST_F(OmniTest, TheInlineLimitAcceptsTwentyMebibytesExactlyAndRefusesOneByteMore) {
  std::string path = input("big.png", "");
  ASSERT_EQ(::truncate(path.c_str(), 20'971'520), 0);
  test::CapturedStderr err;
  auto accepted = generate("big", {{.kind = "image", .filePath = path}});
  std::string log = err.finish();
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_NE(log.find("[Omni] Warning: image reference big.png is 20.0 MB; the API may reject very large inline payloads"),
            std::string::npos);
  EXPECT_EQ(lastParts()[1]["inlineData"]["data"].get_ref<const std::string&>().size(), 27'962'028u);

  ASSERT_EQ(::truncate(path.c_str(), 20'971'521), 0);
  size_t sent = fake().requests("predictLongRunning").size();
  auto refused = generate("big", {{.kind = "image", .filePath = path}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "image reference big.png is 20.0 MB — exceeds the 20 MB inline limit; trim or compress before uploading");
  EXPECT_EQ(fake().requests("predictLongRunning").size(), sent) << "nothing is sent";
  EXPECT_EQ(errorMessages().back(), refused.error().message);
}

TEST_F(OmniTest, ReferencesThatCannotBeReadFailClearlyAndNothingIsSent) {
  std::string folder = f_.dir().folder("clip.mp4");
  std::string empty = input("empty.wav", "");
  struct Case {
    OmniReference reference;
    std::string error;
  } cases[] = {
      {{.kind = "video", .filePath = folder}, "video reference is not a regular file: " + folder},
      {{.kind = "audio", .filePath = empty}, "audio reference is empty: " + empty},
      {{.kind = "image", .filePath = f_.dir().str("gone.png")}, "image reference does not exist: " + f_.dir().str("gone.png")},
      {{.kind = "image"}, "image reference has no file path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto result = generate("p", {c.reference});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.error);
    EXPECT_EQ(errorMessages().back(), c.error);
  }
  EXPECT_EQ(omni().GenerateOmniVideo({}).error().message, "Omni requires either a prompt or at least one reference");
  EXPECT_TRUE(fake().requests().empty());
  EXPECT_TRUE(savedFiles().empty());
  EXPECT_TRUE(generate("still works")) << "the next call works";
}

TEST_F(OmniTest, AnAvatarFileThatVanishedFailsWhileTheBodyIsBuilt) {
  setAvatar(f_.dir().str("missing.png"), "");
  test::CapturedStderr err;
  auto result = omni().GenerateOmniVideo({.prompt = "me", .useAvatar = true});
  std::string log = err.finish();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "image reference does not exist: " + f_.dir().str("missing.png"));
  EXPECT_NE(log.find("[Omni] Failed to attach avatar references: "), std::string::npos);
  EXPECT_TRUE(fake().requests("predictLongRunning").empty());
}

TEST_F(OmniTest, VideosAreTakenInlineOrByAddressAndTheKeyGoesOnlyToTheApiHost) {
  struct Case {
    Delivery delivery;
    bool keyHeader;  // on the download request
    std::string mimeType;
  } cases[] = {
      {Delivery::Inline, false, "video/mp4"},
      {Delivery::Address, true, "video/webm"},
      {Delivery::AddressWithKey, true, ""},
      {Delivery::OtherHost, false, "video/mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.delivery));
    fake().reset();
    useScript({.delivery = c.delivery, .mimeType = c.mimeType, .videoBytes = 300'000});
    test::CapturedStderr err;
    auto result = generate("waves");
    std::string log = err.finish();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->mimeType, c.mimeType.empty() ? "video/mp4" : c.mimeType);
    EXPECT_EQ(test::readAll(result->filePath), fakeapi::Videos::bytes(*fake().videos().find(fake().omni().lastVideo())));
    auto downloads = fake().requests("download");
    if (c.delivery == Delivery::Inline) {
      EXPECT_TRUE(downloads.empty());
      continue;
    }
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].headerKey, c.keyHeader ? fake().key() : "");
    // An address that carries a key of its own is fetched unchanged, and logged without it.
    EXPECT_EQ(downloads[0].queryKey, c.delivery == Delivery::AddressWithKey ? fake().key() : "");
    EXPECT_EQ(log.find(fake().key()), std::string::npos) << log;
    EXPECT_NE(log.find("[Omni] Downloaded 300000 bytes from "), std::string::npos) << log;
  }
}

TEST_F(OmniTest, FourPollFailuresThenAnAnswerResetTheCountAndFiveEndTheJob) {
  using T = OmniScript::Trouble;
  useScript({.firstPolls = {T{.broken = true}, T{.status = 503}, T{.broken = true}, T{.status = 502}, T{},
                            T{.status = 503}, T{.status = 503}, T{.status = 500}, T{.broken = true}},
             .pollsUntilDone = 2});
  auto survived = generate("waves");
  ASSERT_TRUE(survived) << survived.error().message;

  useScript({.firstPolls = {T{.status = 503}, T{.broken = true}, T{.status = 503}, T{.status = 503}, T{.status = 504}}});
  auto ended = generate("waves");
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "Omni server returned HTTP 504 on 5 consecutive polls");
  EXPECT_EQ(errorMessages().back(), ended.error().message);

  useScript({.firstPolls = {T{.status = 503}, T{.status = 503}, T{.status = 503}, T{.status = 503}, T{.broken = true}}});
  auto unreadable = generate("waves");
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().message.starts_with("Omni polling could not read response 5 times in a row: "))
      << unreadable.error().message;
}

TEST_F(OmniTest, JobEndingsCarryTheirMessagesAndLeaveNoFile) {
  using T = OmniScript::Trouble;
  struct Case {
    OmniScript script;
    std::vector<Reply> submit;  // scripted answers to the submission
    std::string error;
    const char* genaiCode = nullptr;  // the "genai:error" code, when the answer is an API error
  } cases[] = {
      {{.errorCode = 13, .errorMessage = "internal failure", .errorStatus = "INTERNAL"}, {},
       "Omni generation failed: internal failure (code 13, INTERNAL)"},
      {{.delivery = Delivery::NoSamples}, {},
       "Omni completed but no video samples were returned (the prompt may have been blocked by safety filters)"},
      {{.delivery = Delivery::Empty}, {}, "Omni completed but no video data was returned"},
      {{.noName = true}, {},
       "Gemini Omni did not return an operation name — the gemini-omni-flash model may not yet be available via the "
       "public API. Check status at https://aistudio.google.com/apikey and ensure your project has access"},
      {{.firstPolls = {T{.status = 404}}}, {},
       "model not available (HTTP 404): Operation poll refused. — the requested model may not yet be exposed via the "
       "public Gemini API",
       "NOT_FOUND"},
      {{}, {Reply::error(400, "prompt is bad", "INVALID_ARGUMENT")}, "invalid request: prompt is bad", "INVALID_ARGUMENT"},
      {{}, {Reply{.status = 200, .body = "not json"}}, "failed to parse Omni operation response: "},
      {{}, {Reply{.status = 200, .body = R"({"name": 7})"}}, "failed to parse Omni operation response: "},
      {{.delivery = Delivery::Address, .videoBytes = 1 << 20, .closeMidBody = true}, {},
       "failed to read video data: "},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.error);
    fake().reset();
    useScript(c.script);
    if (!c.submit.empty()) fake().script("predictLongRunning", c.submit);
    size_t genaiErrors = f_.sink().named("genai:error").size();
    auto result = generate("waves");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with(c.error)) << result.error().message;
    EXPECT_EQ(errorMessages().back(), result.error().message);
    auto genai = f_.sink().named("genai:error");
    if (c.genaiCode) {
      ASSERT_EQ(genai.size(), genaiErrors + 1);
      EXPECT_EQ(genai.back().payload["code"], c.genaiCode);
    } else {
      EXPECT_EQ(genai.size(), genaiErrors);
    }
    EXPECT_TRUE(savedFiles().empty()) << "a failed call leaves no file";
  }
  useScript({});
  EXPECT_TRUE(generate("waves")) << "the next call works";
}

TEST_F(OmniTest, CancelEndsTheJobDuringTheSubmissionAndBetweenPolls) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<bool()> running;
  } cases[] = {
      {"during the submission", [&] { fake().script("predictLongRunning", {Reply{.hang = true}}); },
       [&] { return !fake().requests("predictLongRunning").empty(); }},
      {"between polls", [&] { useScript({.pollsUntilDone = 1'000'000}); },
       [&] { return fake().requests("operation").size() >= 2; }},
      {"during the download",
       [&] {
         useScript({.delivery = Delivery::Address});
         fake().script("download", {Reply{.hang = true}});
       },
       [&] { return !fake().requests("download").empty(); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake().reset();
    c.arrange();
    std::jthread cancel([&] {
      while (!c.running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      (void)f_.service().CancelGeneration("studio");
    });
    auto started = std::chrono::steady_clock::now();
    auto result = omni().GenerateOmniVideo({.prompt = "waves", .job = "studio"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Omni generation cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(savedFiles().empty());
  }
  fake().reset();
  EXPECT_TRUE(generate("waves")) << "the next call works";
}

TEST_F(OmniTest, EditingSendsTheLatestVideoAndStoredReferencesAndAppendsATurn) {
  std::string picture = input("ref.png", "png");
  auto first = omni().GenerateOmniVideo({.prompt = "a boat",
                                         .references = {{.kind = "image", .filePath = picture}},
                                         .durationSec = 6, .aspectRatio = "16:9", .negativePrompt = "fog"});
  ASSERT_TRUE(first) << first.error().message;
  auto edited = omni().EditOmniVideo({.conversationId = first->conversationId, .instruction = "make it night"});
  ASSERT_TRUE(edited) << edited.error().message;
  EXPECT_EQ(edited->turnIndex, 1);
  EXPECT_EQ(edited->conversationId, first->conversationId);
  EXPECT_NE(edited->filePath, first->filePath);

  auto sent = lastSubmission("editVideoLongRunning");
  EXPECT_EQ(sent["instances"][0]["conversationId"], first->conversationId);
  EXPECT_EQ(sent["parameters"], Json::parse(R"({"aspectRatio": "16:9", "durationSeconds": 6, "personGeneration": "allow_adult"})"));
  auto parts = sent["instances"][0]["contents"][0]["parts"];
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0]["text"], "make it night");
  EXPECT_EQ(parts[1]["inlineData"]["data"], base64Encode(test::readAll(first->filePath)));
  EXPECT_EQ(parts[1]["inlineData"]["mimeType"], "video/mp4");
  EXPECT_EQ(parts[2]["inlineData"]["data"], base64Encode("png"));

  // A continued generation keeps what started the conversation.
  auto third = omni().GenerateOmniVideo({.prompt = "again", .conversationId = first->conversationId});
  ASSERT_TRUE(third);
  EXPECT_EQ(third->turnIndex, 2);
  auto stored = omni().store().get(first->conversationId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->prompt, "a boat");
  ASSERT_EQ(stored->turns.size(), 3u);
  EXPECT_EQ(stored->turns[1].prompt, "make it night");
  EXPECT_EQ(f_.sink().named("omni:turn-complete").back().payload["turnIndex"], 2);
}

TEST_F(OmniTest, EditsThatCannotStartSayWhy) {
  auto made = generate("a boat");
  ASSERT_TRUE(made);
  fs::remove(made->filePath);

  useScript({.errorCode = 9, .errorMessage = "no", .errorStatus = "ABORTED"});
  auto failedFirst = generate("never made");
  ASSERT_FALSE(failedFirst);
  auto conversations = omni().ListOmniConversations();
  ASSERT_TRUE(conversations);
  ASSERT_EQ(conversations->size(), 2u) << "a failed first generation leaves its conversation without turns";
  std::string unturned = conversations->at(0).turns.empty() ? conversations->at(0).id : conversations->at(1).id;

  struct Case {
    OmniEditTurn turn;
    std::string error;
    std::string eventId;
  } cases[] = {
      {{.conversationId = made->conversationId, .instruction = "night"},
       "previous video for this conversation no longer exists on disk (" + made->filePath +
           ") — start a new conversation",
       made->conversationId},
      {{.conversationId = unturned, .instruction = "night"},
       "conversation has no prior turns to edit — generate an initial video first", unturned},
      {{.conversationId = "conv_404", .instruction = "night"}, "conversation conv_404 not found", "conv_404"},
      {{.instruction = "night"}, "conversationId is required for edits", ""},
      {{.conversationId = made->conversationId}, "edit instruction is required", made->conversationId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto result = omni().EditOmniVideo(c.turn);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.error);
    auto event = f_.sink().named("omni:error").back().payload;
    EXPECT_EQ(event["conversationId"], c.eventId);
    EXPECT_EQ(event["message"], c.error);
  }
  EXPECT_TRUE(fake().requests("editVideoLongRunning").empty());
}

TEST_F(OmniTest, AStoreThatCannotBeReadStopsTheCallAndAFailedTurnSaveStillReturnsTheVideo) {
  const std::string store = omni().store().path();
  fs::create_directories(fs::path(store).parent_path());
  test::writeBytes(store, "{broken");
  auto refused = generate("a boat");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("failed to persist conversation: omni-conversations.json is corrupt ("))
      << refused.error().message;
  EXPECT_EQ(test::readAll(store), "{broken");
  EXPECT_TRUE(fake().requests().empty());

  // The store breaks while the job runs: the video is kept and returned, and the page told.
  fs::remove(store);
  useScript({.pollsUntilDone = 3});
  std::jthread breaker([&] {
    while (fake().requests("operation").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    test::writeBytes(store, "{broken");
  });
  auto kept = generate("a boat");
  breaker.join();
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(kept->turnIndex, -1);
  EXPECT_TRUE(fs::exists(kept->filePath));
  ASSERT_FALSE(errorMessages().empty());
  EXPECT_TRUE(errorMessages().back().starts_with(
      "Saved video, but failed to persist conversation history: omni-conversations.json is corrupt: "))
      << errorMessages().back();
  EXPECT_EQ(f_.sink().named("omni:turn-complete").back().payload["turnIndex"], -1);
}

TEST_F(OmniTest, VideosLeftInTheTemporaryFolderMoveIntoTheGeneratedStoreAtStart) {
  fs::create_directories(temporaryFolder());
  struct Case {
    std::string path;
    std::string bytes;  // empty: no such file
    bool moves;
  } cases[] = {
      {temporaryFolder() + "/omni_1.mp4", "first video", true},
      {temporaryFolder() + "/omni_2.mp4", "", false},  // a clean-up took it
      {temporaryFolder() + "/omni_3.mp4", "third video", true},
      {input("omni_4.mp4", "a video of the user's"), "a video of the user's", false},
  };
  for (const auto& c : cases) {
    if (c.bytes.empty()) continue;
    test::writeBytes(c.path, c.bytes);
    test::writeBytes(provenance::recordFileOf(c.path), "{}");
  }
  auto turn = [](const Case& c) { return OmniConversationTurn{.prompt = "p", .resultPath = c.path}; };
  ASSERT_TRUE(omni().store().save({.id = "conv_1", .createdAt = 1, .turns = {turn(cases[0]), turn(cases[1])}}));
  // The first video named a second time (a hand-edited store, say) is moved once.
  ASSERT_TRUE(omni().store().save(
      {.id = "conv_2", .createdAt = 2, .turns = {turn(cases[2]), turn(cases[3]), turn(cases[0])}}));

  test::CapturedStderr err;
  ASSERT_TRUE(f_.service().startup());
  std::string log = err.finish();
  EXPECT_NE(log.find("[Omni] " + cases[1].path + " was already gone from the temporary folder"), std::string::npos);

  auto first = omni().store().get("conv_1");
  auto second = omni().store().get("conv_2");
  ASSERT_TRUE(first && second);
  const std::string now[] = {first->turns[0].resultPath, first->turns[1].resultPath, second->turns[0].resultPath,
                             second->turns[1].resultPath};
  EXPECT_EQ(second->turns[2].resultPath, now[0]);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    if (!c.moves) {
      EXPECT_EQ(now[i], c.path);
      EXPECT_EQ(fs::exists(c.path), !c.bytes.empty());
      continue;
    }
    EXPECT_EQ(fs::path(now[i]).parent_path().parent_path(), fs::path(f_.outputRoot()));
    EXPECT_EQ(fs::path(now[i]).filename(), fs::path(c.path).filename());
    EXPECT_EQ(test::readAll(now[i]), c.bytes);
    auto receipt = provenance::parseReceipt(test::readAll(provenance::recordFileOf(now[i])), "record");
    ASSERT_TRUE(receipt) << receipt.error().message;
    EXPECT_EQ(receipt->ai_origin, "Google Gemini Omni");
    EXPECT_EQ(receipt->output_sha256, sha256Hex(c.bytes));
    EXPECT_FALSE(fs::exists(c.path));
    EXPECT_FALSE(fs::exists(provenance::recordFileOf(c.path)));
  }

  // The next start finds nothing left to move, and an edit takes the moved video.
  const std::string stored = test::readAll(omni().store().path());
  ASSERT_TRUE(f_.service().startup());
  EXPECT_EQ(test::readAll(omni().store().path()), stored);
  ASSERT_TRUE(omni().store().save(
      {.id = "conv_3", .createdAt = 3, .aspectRatio = "9:16", .durationSec = 5, .turns = {turn({.path = now[0]})}}));
  auto edited = omni().EditOmniVideo({.conversationId = "conv_3", .instruction = "brighter"});
  ASSERT_TRUE(edited) << edited.error().message;
  EXPECT_EQ(lastParts("editVideoLongRunning")[1]["inlineData"]["data"], base64Encode("first video"));
}

TEST_F(OmniTest, ConversationsAreListedNewestFirstAndDeletedThroughTheService) {
  for (std::int64_t at : {100, 300, 200}) {
    ASSERT_TRUE(omni().store().save({.id = fmt::format("conv_{}", at), .createdAt = at}));
  }
  auto listed = f_.call("ListOmniConversations", Json::array());
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0]["id"], "conv_300");
  EXPECT_EQ((*listed)[2]["id"], "conv_100");
  EXPECT_TRUE((*listed)[0]["turns"].is_null());
  ASSERT_TRUE(f_.call("DeleteOmniConversation", Json::array({"conv_300"})));
  EXPECT_EQ(omni().ListOmniConversations()->size(), 2u);
}

TEST_F(OmniTest, ThePageCallsGenerationWithItsJsonRecords) {
  auto result = f_.call("GenerateOmniVideo", Json::array({Json::parse(
                                                 R"({"prompt": "a fox", "references": [{"kind": "text", "text": "snow"}]})")}));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ((*result)["turnIndex"], 0);
  EXPECT_EQ((*result)["mimeType"], "video/mp4");
  auto edited = f_.call("EditOmniVideo", Json::array({Json{{"conversationId", (*result)["conversationId"]},
                                                             {"instruction", "more snow"}}}));
  ASSERT_TRUE(edited) << edited.error().message;
  EXPECT_EQ((*edited)["turnIndex"], 1);
}

TEST(OmniKeyLeak, ARecognisableKeyAppearsInNoLogEventErrorOrFile) {
  constexpr const char* kCanary = "AIzaSyOMNIcanary0123456789abcdefghijXYZ";
  OmniEnvironment env;
  test::CapturedStderr log;
  std::vector<std::string> errors;
  size_t files = 0;
  {
    test::GenAIFixture f({.key = kCanary});
    auto& omni = f.service().omni();
    auto note = [&](const auto& result) {
      if (!result) errors.push_back(result.error().message);
    };
    using T = OmniScript::Trouble;
    std::string picture = f.writeInput("p.png", "png");
    for (auto delivery : {Delivery::Inline, Delivery::Address, Delivery::AddressWithKey, Delivery::OtherHost}) {
      f.fake().omni().setScript({.firstPolls = {T{.status = 503}, T{.broken = true}, T{}}, .delivery = delivery});
      auto made = omni.GenerateOmniVideo({.prompt = "p", .references = {{.kind = "image", .filePath = picture}}});
      note(made);
      if (made) note(omni.EditOmniVideo({.conversationId = made->conversationId, .instruction = "again"}));
    }
    for (auto reply : {Reply::error(401, "bad key", "UNAUTHENTICATED"), Reply::error(403, "no", "PERMISSION_DENIED"),
                       Reply{.status = 503, .body = std::string(2000, '<')}, Reply{.body = "garbage"}}) {
      f.fake().script("predictLongRunning", {reply});
      note(omni.GenerateOmniVideo({.prompt = "p"}));
    }
    f.fake().omni().setScript({.firstPolls = {T{.status = 404}}});
    note(omni.GenerateOmniVideo({.prompt = "p"}));
    f.fake().omni().setScript({.delivery = Delivery::AddressWithKey, .videoBytes = 1 << 20, .closeMidBody = true});
    note(omni.GenerateOmniVideo({.prompt = "p"}));
    f.fake().script("download", {Reply::error(403, "denied", "PERMISSION_DENIED")});
    note(omni.GenerateOmniVideo({.prompt = "p"}));

    EXPECT_GE(errors.size(), 6u);
    for (const auto& e : errors) EXPECT_EQ(e.find(kCanary), std::string::npos) << e;
    for (const auto& e : f.sink().all()) EXPECT_EQ(dumpJson(e.payload).find(kCanary), std::string::npos) << e.name;
    for (const auto& r : f.fake().requests()) {
      if (r.path.find("/files/") == std::string::npos) {
        EXPECT_EQ(r.queryKey, "") << "the key never rides in our addresses";
      }
    }
    // The store under HOME, the videos and records in the fixture's output store.
    for (const auto& root : {env.root.path(), f.dir().path()}) {
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(test::readAll(entry.path().string()).find(kCanary), std::string::npos) << entry.path();
      }
    }
  }
  std::string logged = log.finish();
  EXPECT_NE(logged.find("[Omni] Downloading video from URI: "), std::string::npos);
  EXPECT_EQ(logged.find(kCanary), std::string::npos);
  EXPECT_GT(files, 4u) << "videos, records and the store were written";
}

TEST(OmniKeyMissing, EveryCallFailsBeforeAnythingIsSent) {
  OmniEnvironment env;
  test::GenAIFixture f({.key = ""});
  auto generated = f.service().omni().GenerateOmniVideo({.prompt = "p", .conversationId = "conv_1"});
  ASSERT_FALSE(generated);
  EXPECT_EQ(generated.error().message, "Google API key not configured — set it in AI Generate → API Keys");
  auto edited = f.service().omni().EditOmniVideo({.conversationId = "conv_1", .instruction = "x"});
  ASSERT_FALSE(edited);
  auto errors = f.sink().named("omni:error");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].payload["conversationId"], "") << "a generation's key error names no conversation";
  EXPECT_EQ(errors[1].payload["conversationId"], "conv_1");
  EXPECT_TRUE(f.fake().requests().empty());
}

}  // namespace
}  // namespace kx::genai
