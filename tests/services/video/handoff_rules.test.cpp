/*
 * Checks the string rules behind media URLs, save locations and dropped files, without a fixture
 * or any file on disk. Each test walks a table of inputs and expected results and names the
 * failing input in its message.
 */
#include <gtest/gtest.h>

#include "services/video/handoff_rules.h"

namespace kx {
namespace {

TEST(MediaRouteURL, EscapesEveryByteButTheSafeOnes) {
  struct Case {
    const char* path;
    const char* url;
  };
  // Letters, digits, slash, hyphen, underscore, dot and tilde pass through. Other bytes are
  // escaped one at a time, so "ü" becomes %C3%BC.
  for (auto c : std::initializer_list<Case>{
           {"/home/u/a-b_c.d~e/F9.mp3", "/_media/?path=/home/u/a-b_c.d~e/F9.mp3"},
           {"/my music/x y.wav", "/_media/?path=/my%20music/x%20y.wav"},
           {"/ü/é.png", "/_media/?path=/%C3%BC/%C3%A9.png"},
           {"/a%b/\"q\"'&?=#+.mp4", "/_media/?path=/a%25b/%22q%22%27%26%3F%3D%23%2B.mp4"},
       }) {
    EXPECT_EQ(mediaRouteURL(c.path), c.url) << c.path;
  }
}

TEST(SaveLocation, Mp4EndingAddedUnlessPresentInAnyCase) {
  struct Case {
    const char* answer;
    const char* path;
  };
  // The ending is appended, never swapped: "/v/out.mov" becomes "/v/out.mov.mp4". "/v/mp4" has no
  // dot before mp4 and so still gains one. Empty input stays empty, which keeps a cancelled dialog
  // from turning into ".mp4".
  for (auto c : std::initializer_list<Case>{
           {"", ""}, {"/v/out", "/v/out.mp4"}, {"/v/out.mp4", "/v/out.mp4"}, {"/v/OUT.MP4", "/v/OUT.MP4"},
           {"/v/out.mov", "/v/out.mov.mp4"}, {"/v/mp4", "/v/mp4.mp4"}, {"a", "a.mp4"},
       }) {
    EXPECT_EQ(withExtension(c.answer, ".mp4"), c.path) << c.answer;
  }
}

TEST(SaveLocation, TheSuggestedNameSaysWhatKindOfFileIsSaved) {
  struct Case {
    const char* suggested;
    const char* extension;
    const char* filter;
  };
  // The kind is found without regard to case but reported in lower case. An unknown or missing
  // ending falls back to MP4.
  for (auto c : std::initializer_list<Case>{
           {"output.mp4", ".mp4", "MP4 Video"},
           {"captions.srt", ".srt", "SubRip subtitles"},
           {"CAPTIONS.VTT", ".vtt", "WebVTT subtitles"},
           {"captions.txt", ".mp4", "MP4 Video"},
           {"", ".mp4", "MP4 Video"},
       }) {
    EXPECT_EQ(saveKindOf(c.suggested).extension, c.extension) << c.suggested;
    EXPECT_EQ(saveKindOf(c.suggested).filterName, c.filter) << c.suggested;
  }
  EXPECT_EQ(withExtension("/v/captions", ".srt"), "/v/captions.srt");
  EXPECT_EQ(withExtension("/v/captions.SRT", ".srt"), "/v/captions.SRT");
}

TEST(DropFileName, KeepsTheLastElementAndRefusesFolderNames) {
  struct Case {
    std::string name;
    std::string stored;  // "" when refused
  };
  // A trailing slash is ignored, so "dir/" gives "dir", but ".." is not resolved: "a/.." ends in a
  // folder name and is refused. A NUL inside the name is refused too.
  for (const auto& c : std::vector<Case>{
           {"photo.png", "photo.png"}, {"../x", "x"}, {"a/b/../c d.wav", "c d.wav"}, {"/etc/passwd", "passwd"},
           {"dir/", "dir"}, {"", ""}, {".", ""}, {"..", ""}, {"a/..", ""}, {"/", ""}, {"//", ""},
           {std::string("a\0b", 3), ""},
       }) {
    auto stored = dropFileName(c.name);
    if (c.stored.empty()) {
      ASSERT_FALSE(stored) << c.name;
      EXPECT_TRUE(stored.error().message.starts_with("failed to write temp file: invalid file name")) << c.name;
    } else {
      EXPECT_EQ(stored.value_or("refused"), c.stored) << c.name;
    }
  }
  EXPECT_EQ(baseName("/a/clip.mp4"), "clip.mp4");
}

}  // namespace
}  // namespace kx
