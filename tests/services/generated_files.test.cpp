// What Google returns is stored only when its bytes are what the stored name says: images
// by their PNG, JPEG or WebP signature (and named by it), videos by their container's.

#include <gtest/gtest.h>

#include <functional>

#include "core/media_signature.h"
#include "core/sha256.h"
#include "fakeapi/google_omni.h"
#include "fakeapi/google_images.h"
#include "provider_case.h"

namespace kx {
namespace {

using namespace std::string_literals;
using fakeapi::GoogleImages;
using fakeapi::Reply;
using test::ProviderCase;

// The `s` suffix keeps the zero bytes. Built from a plain C string, the text would end at the
// first one, before "WEBP", and the signature would be lost.
const std::string kWebPStart = "RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0"s;
const std::string kWebPage = "<!DOCTYPE html><html><body>Sign in</body></html>";

// Takes text that is already base64 and puts it in unchanged, so a case can pass something that
// does not decode.
Reply imagen(const std::string& base64, const std::string& mimeType = "image/png") {
  return Reply::json({{"predictions", {{{"bytesBase64Encoded", base64}, {"mimeType", mimeType}}}}});
}
Reply gemini(const std::string& base64, const std::string& mimeType = "image/png") {
  // The image is the second part, behind a text part, so the reader has to look past the first
  // one.
  Json parts = {{{"text", "here"}}, {{"inlineData", {{"mimeType", mimeType}, {"data", base64}}}}};
  return Reply::json({{"candidates", {{{"content", {{"parts", parts}}}, {"finishReason", "STOP"}}}}});
}
// A finished operation whose video is inline: Veo's shape or Omni's.
Reply doneWithVideo(bool omni, const std::string& bytes) {
  // The two shapes differ twice: in the member names around the bytes, and in Veo's extra
  // generateVideoResponse level around the samples. Unlike the image helpers, this one encodes the
  // bytes itself.
  Json video = omni ? Json{{"bytesBase64Encoded", base64Encode(bytes)}, {"mimeType", "video/mp4"}}
                    : Json{{"encodedVideo", base64Encode(bytes)}, {"encoding", "video/mp4"}};
  // The outer braces make an array with one object in it. With one pair fewer this would be the
  // object itself.
  Json samples = {{{"video", video}}};
  Json response = omni ? Json{{"generatedSamples", samples}} : Json{{"generateVideoResponse", {{"generatedSamples", samples}}}};
  return Reply::json({{"name", "models/m/operations/1"}, {"done", true}, {"response", response}});
}

// Includes .part, so a half-written download counts as something stored. Files with other endings
// are ignored.
bool isMedia(const std::string& file) {
  for (const char* ext : {".png", ".jpg", ".webp", ".mp4", ".part"}) {
    if (file.ends_with(ext)) return true;
  }
  return false;
}

TEST(GeneratedFiles, AGoogleAnswerThatIsNoUsableImageFailsAndStoresNothing) {
  // Two errors are kept apart: kNoUsableImage when the data is empty or does not decode,
  // kNotAnImage when it decodes but lacks an image signature. The route has to fit the arguments:
  // the Imagen model is asked through predict, and a call that names no model goes to
  // generateContent.
  struct Case {
    const char* name;
    std::string route;
    Reply answer;
    Json args;
    const char* error;
  } cases[] = {
      {"Imagen, base64 that does not decode", "predict", imagen("###"),
       Json::array({"a fox", {{"model", "imagen-4.0-generate-001"}}}), kNoUsableImage},
      {"Imagen, empty data", "predict", imagen(""), Json::array({"a fox", {{"model", "imagen-4.0-generate-001"}}}),
       kNoUsableImage},
      {"Imagen, a web page", "predict", imagen(base64Encode(kWebPage)),
       Json::array({"a fox", {{"model", "imagen-4.0-generate-001"}}}), kNotAnImage},
      {"Gemini, base64 that does not decode", "generateContent", gemini("%%%"), Json::array({"a fox", Json::object()}),
       kNoUsableImage},
      {"Gemini, empty data", "generateContent", gemini(""), Json::array({"a fox", Json::object()}), kNoUsableImage},
      {"Gemini, text", "generateContent", gemini(base64Encode("not a picture")), Json::array({"a fox", Json::object()}),
       kNotAnImage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderCase p;
    // The answer must be in place before the call, since the call makes the request that uses it
    // up.
    p.google().fake().script(c.route, {c.answer});
    auto outcome = p.call("GenAIService", "GenerateImage", c.args);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, c.error);
    for (const auto& file : p.files()) EXPECT_FALSE(isMedia(file)) << file;
  }
}

TEST(GeneratedFiles, AnImageIsNamedByWhatItsBytesAreNotByTheTypeNamed) {
  // Each answer claims a type that its bytes contradict: JPEG bytes sent as image/png must end up
  // as .jpg with image/jpeg. Both the stored name and the reported type follow the bytes.
  // pngBase64() is encoded already, so it is not encoded again.
  struct Case {
    std::string route;
    Reply answer;
    Json args;
    std::string extension;
    std::string mimeType;
  } cases[] = {
      {"predict", imagen(base64Encode(GoogleImages::jpeg()), "image/png"),
       Json::array({"a fox", {{"model", "imagen-4.0-generate-001"}}}), ".jpg", "image/jpeg"},
      {"generateContent", gemini(base64Encode(kWebPStart), "image/png"), Json::array({"a fox", Json::object()}),
       ".webp", "image/webp"},
      {"generateContent", gemini(GoogleImages::pngBase64(), "image/jpeg"), Json::array({"a fox", Json::object()}),
       ".png", "image/png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    ProviderCase p;
    p.google().fake().script(c.route, {c.answer});
    auto outcome = p.call("GenAIService", "GenerateImage", c.args);
    ASSERT_TRUE(outcome) << outcome.error().message;
    // One image in the answer gives one entry, and the checks below index it.
    ASSERT_EQ(outcome->size(), 1u);
    EXPECT_TRUE((*outcome)[0]["filePath"].get<std::string>().ends_with(c.extension)) << (*outcome)[0]["filePath"];
    EXPECT_EQ((*outcome)[0]["mimeType"], c.mimeType);
  }
}

TEST(GeneratedFiles, AGoogleVideoThatIsNoVideoFailsAndStoresNothing) {
  struct Case {
    const char* name;
    std::string method;
    Json args;
    // Prepares the fake of the case's own ProviderCase, which does not exist yet when the table is
    // built. It has to run before the call.
    std::function<void(ProviderCase&)> arrange;
  } cases[] = {
      {"Veo inline", "GenerateVideoFromText", Json::array({"waves", Json::object()}),
       [](ProviderCase& p) { p.google().fake().script("operation", {doneWithVideo(false, kWebPage)}); }},
      {"Veo by address", "GenerateVideoFromText", Json::array({"waves", Json::object()}),
       [](ProviderCase& p) {
         // Two steps: the script makes the finished operation name an address, and the scripted
         // reply then stands in for the file there. Its video/mp4 content type must not outweigh
         // the HTML in the body.
         p.google().fake().veo().setScript({.delivery = fakeapi::VeoScript::Delivery::Address});
         p.google().fake().script("download", {Reply{.body = kWebPage, .contentType = "video/mp4"}});
       }},
      {"Veo, an empty file", "GenerateVideoFromText", Json::array({"waves", Json::object()}),
       [](ProviderCase& p) {
         // An empty download has no signature to find, so it gets the same error as wrong content.
         p.google().fake().veo().setScript({.delivery = fakeapi::VeoScript::Delivery::Address, .videoBytes = 0});
       }},
      {"Omni inline", "GenerateOmniVideo", Json::array({{{"prompt", "a dancer"}}}),
       [](ProviderCase& p) { p.google().fake().script("operation", {doneWithVideo(true, "GIF89a")}); }},
      {"Omni by address", "GenerateOmniVideo", Json::array({{{"prompt", "a dancer"}}}),
       [](ProviderCase& p) {
         p.google().fake().omni().setScript({.delivery = fakeapi::OmniScript::Delivery::Address});
         p.google().fake().script("download", {Reply{.body = kWebPage, .contentType = "video/mp4"}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderCase p;
    c.arrange(p);
    auto outcome = p.call("GenAIService", c.method, c.args);
    ASSERT_FALSE(outcome);
    // One message covers both services and both ways of delivery. Even "GIF89a", a genuine image
    // signature, is refused as a video.
    EXPECT_EQ(outcome.error().message, kNotAVideo);
    for (const auto& file : p.files()) EXPECT_FALSE(isMedia(file)) << file;
  }
}

}  // namespace
}  // namespace kx
