/*
 * Checks how a prompt and its references (image, audio, video, text) become the JSON body of an
 * Omni request. A count check and a file check can refuse references before a body exists. An
 * OmniBody then takes the conversation id, the prompt and the reference list, add() appends one
 * reference per call, and finish() consumes the body and returns text that the tests parse and
 * compare as JSON. The file check and add() each report a bad file through their result, since a
 * file may change between the two.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/sha256.h"
#include "services/genai/omni_body.h"
#include "services/genai/omni_references.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx::genai {
namespace {

namespace fs = std::filesystem;

struct MimeCase {
  const char* kind;
  const char* path;
  const char* type;
};

class OmniMimeType : public ::testing::TestWithParam<MimeCase> {};

TEST_P(OmniMimeType, FollowsKindAndExtensionInAnyCase) {
  EXPECT_EQ(omniMimeType(GetParam().kind, GetParam().path), GetParam().type);
}

// Only the last extension of the file name counts: `i.tar.gif` is a GIF, while `/dir.mp3/voice`
// has no extension of its own and falls back to audio/wav. The fallback depends on the kind, so
// `noext` as an image becomes image/png.
INSTANTIATE_TEST_SUITE_P(
    Table, OmniMimeType,
    ::testing::Values(MimeCase{"audio", "/a/voice.mp3", "audio/mpeg"}, MimeCase{"audio", "v.ogg", "audio/ogg"},
                      MimeCase{"audio", "v.aac", "audio/aac"}, MimeCase{"audio", "v.m4a", "audio/mp4"},
                      MimeCase{"audio", "V.M4A", "audio/mp4"}, MimeCase{"audio", "v.flac", "audio/flac"},
                      MimeCase{"audio", "/dir.mp3/voice", "audio/wav"}, MimeCase{"image", "i.gif", "image/gif"},
                      MimeCase{"image", "i.jpg", "image/jpeg"}, MimeCase{"image", "i.jpeg", "image/jpeg"},
                      MimeCase{"image", "i.webp", "image/webp"}, MimeCase{"image", "i.JPG", "image/jpeg"},
                      MimeCase{"image", "i.tar.gif", "image/gif"}, MimeCase{"image", "noext", "image/png"},
                      MimeCase{"video", "c.mov", "video/quicktime"}, MimeCase{"video", "c.webm", "video/webm"},
                      MimeCase{"video", "c.mkv", "video/x-matroska"}, MimeCase{"video", "c.MOV", "video/quicktime"}));

class OmniReferences : public ::testing::Test {
 protected:
  std::string file(const std::string& name, std::string_view bytes) const {
    test::writeBytes(dir_.str(name), std::string(bytes));
    return dir_.str(name);
  }
  // A file of exactly `size` bytes without writing them (the tail of a sparse file reads as
  // zeros).
  std::string sized(const std::string& name, off_t size) const {
    // truncate() sets the length of an existing file and creates none, so the empty file has to
    // come first.
    test::writeBytes(dir_.str(name), "");
    // ADD_FAILURE rather than an ASSERT, because a fatal assertion can't be used in a function
    // that returns a value.
    if (::truncate(dir_.str(name).c_str(), size) != 0) ADD_FAILURE() << "truncate " << name;
    return dir_.str(name);
  }
  static std::vector<OmniReference> images(int count, const std::string& path) {
    return std::vector<OmniReference>(count, OmniReference{.kind = "image", .filePath = path});
  }

  test::TempDir dir_;
};

TEST_F(OmniReferences, AtMostFiveImagesAreAccepted) {
  EXPECT_TRUE(checkImageCount(images(5, "/x.png")));
  auto refused = checkImageCount(images(6, "/x.png"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Omni accepts at most 5 image references (got 6)");
  // Seven references in all, five of them images, so the limit of five still holds.
  auto mixed = images(5, "/x.png");
  mixed.push_back({.kind = "audio", .filePath = "/v.mp3"});
  mixed.push_back({.kind = "text", .text = "t"});
  EXPECT_TRUE(checkImageCount(mixed)) << "only images count";
}

TEST_F(OmniReferences, ValidationNamesTheReferenceThatCannotBeSent) {
  std::string good = file("good.png", "png");
  std::string empty = file("empty.mp3", "");
  // The folder carries a video extension, so its file type, not its name, is what gets it refused.
  std::string folder = dir_.folder("clip.mp4");
  // Text needs no file, even when empty. An unknown kind such as sticker is still held to the file
  // path rule here, although add() skips that kind. The last case uses good.png as if it were a
  // folder, so stat fails with "not a directory", which is reported apart from a missing file.
  struct Case {
    OmniReference reference;
    std::string error;  // empty: accepted
  } cases[] = {
      {{.kind = "text", .text = ""}, ""},
      {{.kind = "image", .filePath = good}, ""},
      {{.kind = "image"}, "image reference has no file path"},
      {{.kind = "sticker"}, "sticker reference has no file path"},
      {{.kind = "audio", .filePath = dir_.str("gone.mp3")}, "audio reference does not exist: " + dir_.str("gone.mp3")},
      {{.kind = "audio", .filePath = empty}, "audio reference is empty: " + empty},
      {{.kind = "video", .filePath = folder}, "video reference is not a regular file: " + folder},
      {{.kind = "video", .filePath = good + "/inside"},
       "cannot access video reference " + good + "/inside: stat " + good + "/inside: not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference.kind + " " + c.reference.filePath);
    // The reference under test comes second, so the check has to go on past a good one to find it.
    auto checked = checkReferences({{.kind = "image", .filePath = good}, c.reference});
    if (c.error.empty()) {
      EXPECT_TRUE(checked);
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message, c.error);
    }
  }
}

TEST_F(OmniReferences, AvatarAddsItsImageAndVoiceOnlyWhenAskedAndEnabled) {
  Avatar avatar{.enabled = true, .imagePath = "/me.png", .voicePath = "/me.m4a"};
  EXPECT_EQ(avatarReferences(avatar, true),
            (std::vector<OmniReference>{{.kind = "image", .filePath = "/me.png"}, {.kind = "audio", .filePath = "/me.m4a"}}));
  EXPECT_TRUE(avatarReferences(avatar, false).empty());
  EXPECT_TRUE(avatarReferences({.enabled = false, .imagePath = "/me.png"}, true).empty());
  // A missing image path leaves the image out instead of adding a reference with an empty path.
  EXPECT_EQ(avatarReferences({.enabled = true, .voicePath = "/me.m4a"}, true),
            (std::vector<OmniReference>{{.kind = "audio", .filePath = "/me.m4a"}}));
}

TEST_F(OmniReferences, GenerationBodyCarriesPromptPartsInOrderAndParameters) {
  // The bytes begin like a PNG but the name ends in .JPG, and the body below says image/jpeg: the
  // name decides.
  std::string picture = file("cat.JPG", "\x89PNG\r\n");
  std::string voice = file("voice.M4A", "ab");
  std::vector<OmniReference> references{{.kind = "image", .filePath = picture},
                                        {.kind = "text", .text = "slow \"pan\"\n"},
                                        {.kind = "text", .text = ""},
                                        {.kind = "audio", .filePath = voice},
                                        {.kind = "video", .filePath = ""}};
  OmniBody body("", "", references);
  // add() succeeds for all five, yet the empty text and the video without a path leave no part in
  // the body. The empty prompt does keep its own text part, which comes first.
  for (const auto& r : references) ASSERT_TRUE(body.add(r));
  test::CapturedStderr err;
  ASSERT_TRUE(body.add({.kind = "sticker", .filePath = picture}));
  EXPECT_NE(err.finish().find("[Omni] Skipping unknown reference kind: \"sticker\"\n"), std::string::npos);

  auto sent = Json::parse(std::move(body).finish(true, omniParameters("9:16", 10, "blur")));
  EXPECT_EQ(sent, Json::parse(R"({
    "instances": [{"contents": [{"role": "user", "avatar": true, "parts": [
      {"text": ""},
      {"inlineData": {"mimeType": "image/jpeg", "data": ")" + base64Encode("\x89PNG\r\n") + R"("}},
      {"text": "slow \"pan\"\n"},
      {"inlineData": {"mimeType": "audio/mp4", "data": "YWI="}}
    ]}]}],
    "parameters": {"aspectRatio": "9:16", "durationSeconds": 10, "personGeneration": "allow_adult",
                   "negativePrompt": "blur"}})"));
}

TEST_F(OmniReferences, EditBodyNamesTheConversationAndSendsNoAvatarOrNegativePrompt) {
  std::string video = file("omni_1.mp4", "vid");
  OmniBody body("conv_7", "make it blue", {});
  ASSERT_TRUE(body.add({.kind = "video", .filePath = video}));
  // With false the avatar member is absent rather than false, and without a third argument so is
  // negativePrompt. Comparing whole documents makes an extra member fail the test.
  auto sent = Json::parse(std::move(body).finish(false, omniParameters("1:1", 4)));
  EXPECT_EQ(sent, Json::parse(R"({
    "instances": [{"conversationId": "conv_7", "contents": [{"role": "user", "parts": [
      {"text": "make it blue"}, {"inlineData": {"mimeType": "video/mp4", "data": "dmlk"}}]}]}],
    "parameters": {"aspectRatio": "1:1", "durationSeconds": 4, "personGeneration": "allow_adult"}})"));
}

TEST_F(OmniReferences, InlineFilesAreEncodedWholeAcrossReadPieces) {
  // Sizes around the reader's piece (3 × 64 KiB) and the padding cases of base64.
  for (size_t size : {1u, 2u, 3u, 196607u, 196608u, 196609u, 600001u}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // The i / 251 term keeps pieces from looking alike: byte 0 is 0, but byte 196608 is 783 mod
    // 256 = 15, so a repeated or swapped piece shows up.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    std::string path = file("blob.bin", bytes);
    OmniBody body("", "p", {{.kind = "audio", .filePath = path}});
    ASSERT_TRUE(body.add({.kind = "audio", .filePath = path}));
    auto sent = Json::parse(std::move(body).finish(false, omniParameters("9:16", 10)));
    EXPECT_EQ(sent["instances"][0]["contents"][0]["parts"][1]["inlineData"]["data"], base64Encode(bytes));
  }
}

TEST_F(OmniReferences, SizeLimitAcceptsTwentyMebibytesAndWarnsAboveFive) {
  // Both limits are inclusive: 5 MiB gives no warning and 20 MiB is still accepted, while one byte
  // more crosses each. That byte is lost in rounding, so the refusal reads "20.0 MB". A refused
  // file gets no size warning as well.
  struct Case {
    off_t size;
    bool warned;
    std::string error;
  } cases[] = {
      {5'242'880, false, ""},
      {5'242'881, true, ""},
      {20'971'520, true, ""},
      {20'971'521, false,
       "image reference big.png is 20.0 MB — exceeds the 20 MB inline limit; trim or compress before uploading"},
      {31'457'280, false,
       "image reference big.png is 30.0 MB — exceeds the 20 MB inline limit; trim or compress before uploading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string path = sized("big.png", c.size);
    OmniReference reference{.kind = "image", .filePath = path};
    OmniBody body("", "p", {reference});
    test::CapturedStderr err;
    auto added = body.add(reference);
    std::string log = err.finish();
    EXPECT_EQ(log.find(fmt::format("[Omni] Warning: image reference big.png is {} MB; the API may reject very large "
                                   "inline payloads\n",
                                   megabytes(static_cast<std::uint64_t>(c.size)))) != std::string::npos,
              c.warned)
        << log;
    if (c.error.empty()) {
      EXPECT_TRUE(added) << added.error().message;
    } else {
      ASSERT_FALSE(added);
      EXPECT_EQ(added.error().message, c.error);
    }
  }
}

TEST_F(OmniReferences, FilesThatVanishOrTurnIntoFoldersAfterTheCheckFailClearly) {
  std::string path = file("voice.mp3", "abc");
  OmniReference reference{.kind = "audio", .filePath = path};
  ASSERT_TRUE(checkReferences({reference}));
  OmniBody body("", "p", {reference});
  // The body already exists when the file goes, so add() itself has to notice.
  fs::remove(path);
  auto gone = body.add(reference);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "audio reference does not exist: " + path);

  fs::create_directory(path);
  OmniBody again("", "p", {reference});
  auto folder = again.add(reference);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "audio reference is not a regular file: " + path);
}

TEST_F(OmniReferences, PromptsWithControlCharactersAndLengthTravelAsValidJson) {
  std::string prompt(100'000, 'x');
  prompt[10] = '\x01';
  prompt[11] = '\n';
  prompt[12] = '"';
  prompt += "\xff";  // not UTF-8: replaced, never thrown
  OmniBody body("", prompt, {});
  auto sent = Json::parse(std::move(body).finish(false, omniParameters("9:16", 10)));
  std::string text = sent["instances"][0]["contents"][0]["parts"][0]["text"];
  EXPECT_EQ(text.substr(0, 100'000), prompt.substr(0, 100'000));
  // The lone 0xFF comes back as U+FFFD, three bytes in UTF-8. The 100000 bytes before it are
  // ASCII, so their offsets are unchanged.
  EXPECT_EQ(text.substr(100'000), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kx::genai
