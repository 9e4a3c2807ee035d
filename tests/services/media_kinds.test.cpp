// The page's choosers and drop areas offer what core/media_kinds lists for each place (the
// build generates the page's lists from it); here every row is put to the backend behind
// each place, by a real file name in lower and in upper case.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "core/allow_list.h"
#include "core/media_kinds.h"
#include "services/genai/image_requests.h"
#include "services/genai/omni_references.h"
#include "services/launch/opened_files.h"
#include "services/provenance/programs.h"
#include "services/runway/requests.h"
#include "services/templates/validate.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The template render's validation of one asset of the row's kind: a picture must decode,
// so each image is a real one in that format; sound and video are only named here.
class TemplateAssets {
 public:
  Result<templates::RenderPlan> validate(const media::Type& type, const std::string& name) {
    std::string path = dir_.str(name);
    if (type.kind == media::Kind::Image) {
      const char* codec = type.extension == ".webp" ? "libwebp" : type.mimeType == "image/jpeg" ? "mjpeg" : "png";
      EXPECT_EQ(test::runProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=s=32x24", "-frames:v",
                                  "1", "-c:v", codec, "-f", "image2", "-update", "1", "-y", path}),
                0);
    } else {
      std::ofstream(path) << "x";
    }
    std::ofstream(dir_.str("song.mp3")) << "x";
    Json request = type.kind == media::Kind::Video
                       ? Json{{"templateId", "AnimatedCaption"}, {"assets", {{"videoPath", path}}}, {"props", {{"caption", "hi"}}}}
                   : type.kind == media::Kind::Audio
                       ? Json{{"templateId", "WaveformVisualizer"}, {"assets", {{"audioPath", path}}}}
                       : Json{{"templateId", "WaveformVisualizer"},
                              {"assets", {{"audioPath", dir_.str("song.mp3")}, {"coverImage", path}}}};
    return templates::validateRequest(request.get<templates::RenderRequest>(),
                                      {dir_.str("out"), std::chrono::system_clock::now(), "ffmpeg"});
  }

 private:
  test::TempDir dir_;
};

launch::MediaKind launchKind(media::Kind kind) {
  switch (kind) {
    case media::Kind::Image: return launch::MediaKind::Image;
    case media::Kind::Audio: return launch::MediaKind::Audio;
    case media::Kind::Video: return launch::MediaKind::Video;
  }
  return launch::MediaKind::Other;
}

class MediaKindRow : public ::testing::TestWithParam<media::Type> {};

TEST_P(MediaKindRow, EveryPlaceThatOffersItTakesItInAnyCase) {
  const media::Type& type = GetParam();
  std::string kind(media::kindName(type.kind));
  TemplateAssets assets;
  for (const std::string& name : {"IMG_0001" + std::string(type.extension), upperCase("IMG_0001" + std::string(type.extension))}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(MediaMimeType("/m/" + name), type.mimeType);
    bool editor = type.takers & media::kEditor;
    EXPECT_EQ(launch::mediaKindOf("/m/" + name), editor ? launchKind(type.kind) : launch::MediaKind::Other);

    auto plan = assets.validate(type, name);
    if (type.takers & media::kTemplates) {
      EXPECT_TRUE(plan) << plan.error().message;
    } else {
      ASSERT_FALSE(plan);
      EXPECT_TRUE(plan.error().message.ends_with("has an unsupported file type")) << plan.error().message;
    }

    if (type.takers & media::kAiPicture) {
      EXPECT_EQ(genai::sourceImageMimeType("/m/" + name), type.mimeType);
      EXPECT_EQ(runway::imageMimeType("/m/" + name), type.mimeType);
      EXPECT_EQ(genai::omniMimeType("image", "/m/" + name), type.mimeType);
    }
    if (type.takers & media::kOmni) {
      EXPECT_EQ(genai::omniMimeType(kind, "/m/" + name), type.mimeType);
    }
    if (type.kind == media::Kind::Video && (type.takers & media::kEditor)) {
      EXPECT_EQ(runway::videoMimeType("/m/" + name), type.mimeType);  // a refine of the editor's video
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MediaKindRow, ::testing::ValuesIn(media::types().begin(), media::types().end()),
                         [](const auto& info) { return std::string(info.param.extension.substr(1)); });

TEST(MediaKinds, ANameIsKnownByItsFileNamesLastDot) {
  struct Case {
    const char* path;
    std::string type;  // empty: no row
  } cases[] = {
      {"/a/IMG_0001.JPG", "image/jpeg"}, {"/a/voice.M4A", "audio/mp4"}, {"x.tar.WebM", "video/webm"},
      {"/dir.png/noext", ""},       {"/a/.png", ""},          {"/a/cover.avif", ""},
      {"/a/song.opus", ""},         {"", ""},                 {"/a/x.png.txt", ""},
  };
  for (const auto& c : cases) {
    const media::Type* type = media::typeOf(c.path);
    EXPECT_EQ(type ? std::string(type->mimeType) : "", c.type) << c.path;
  }
}

}  // namespace
}  // namespace kx
