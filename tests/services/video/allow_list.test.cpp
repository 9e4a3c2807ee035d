/*
 * Covers the rules that decide which media paths may be served, the type reported for each
 * extension, and the parsing of dialog filter strings. The path test builds a real folder tree
 * with links, allows a single file, and then asks about paths inside, outside and across the
 * allowed folder. The other two tests need no files, since they work on strings alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/allow_list.h"
#include "services/video/dialog_filters.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

TEST(MediaAllowList, FolderRulesLinksAndDotDotNames) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "media/sub");
  fs::create_directories(dir.path() / "other");
  for (const char* f : {"media/a.png", "media/b.wav", "media/..hidden.png", "media/sub/c.mp4", "other/d.png"}) {
    std::ofstream(dir.path() / f) << "x";
  }
  // The first argument is the target, the second the link. One link leads from other/ into media/,
  // the other from media/ out to other/, so a check by the link's own location would get both
  // wrong.
  fs::create_symlink(dir.path() / "media/a.png", dir.path() / "other/link-to-a.png");
  fs::create_symlink(dir.path() / "other/d.png", dir.path() / "media/link-out.png");

  MediaAllowList allow;
  allow.AllowFile(dir.str("other/link-to-a.png"));  // resolved: allows media/ and a.png
  struct Case {
    const char* path;
    bool allowed;
  };
  for (auto c : std::initializer_list<Case>{
           {"media/a.png", true},
           {"media/b.wav", true},            // a neighbour of an allowed file
           {"media/sub/c.mp4", true},        // below an allowed folder
           {"media/..hidden.png", false},    // relative path begins with ".."
           {"other/d.png", false},
           {"other/link-to-a.png", true},    // a link to an allowed file
           {"media/link-out.png", false},    // a link leading out of the folder
           {"media/../other/d.png", false},  // ".." in the request
           {"media/missing.png", false},     // does not exist
           {"media", true},                  // the folder itself
       }) {
    EXPECT_EQ(allow.IsAllowed(dir.str(c.path)), c.allowed) << c.path;
  }
  // Empty paths must add no entry, and an empty request stays refused even after them.
  allow.AllowFile("");
  allow.AllowDir("");
  EXPECT_FALSE(allow.IsAllowed(""));
}

TEST(MediaMimeType, ByExtensionIgnoringCase) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The last case has its only dot in a folder name, which must not count as an extension.
  for (auto c : std::initializer_list<Case>{
           {"/a/b.PNG", "image/png"},       {"x.jpeg", "image/jpeg"},        {"x.Jpg", "image/jpeg"},
           {"x.webp", "image/webp"},        {"x.gif", "image/gif"},          {"x.mp3", "audio/mpeg"},
           {"x.wav", "audio/wav"},          {"x.m4a", "audio/mp4"},          {"x.aac", "audio/aac"},
           {"x.ogg", "audio/ogg"},          {"x.flac", "audio/flac"},        {"x.mp4", "video/mp4"},
           {"x.MOV", "video/quicktime"},    {"x.webm", "video/webm"},        {"x.mkv", "video/x-matroska"},
           {"x.avi", "video/x-msvideo"},    {"x.txt", "application/octet-stream"},
           {"noext", "application/octet-stream"}, {"/dir.png/noext", "application/octet-stream"},
       }) {
    EXPECT_EQ(MediaMimeType(c.path), c.type) << c.path;
  }
}

TEST(DialogFilters, ParsesNamesAndPatterns) {
  // The bars cut this into five pieces. The blank one and "Broken", which has no parentheses, are
  // dropped, leaving three. Patterns may be separated by spaces or semicolons, and a name needs no
  // space before its parenthesis.
  auto filters = parseDialogFilters(" Images (*.png *.jpg *.jpeg *.webp) | | Broken | Audio(*.mp3;*.wav ) |Video (*.mp4)) ");
  // The indexing below relies on this size, so a mismatch ends the test here.
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[0].name, "Images");
  EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.png", "*.jpg", "*.jpeg", "*.webp"}));
  EXPECT_EQ(filters[1].name, "Audio");
  EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.mp3", "*.wav"}));
  EXPECT_EQ(filters[2].name, "Video");
  EXPECT_EQ(filters[2].patterns, (std::vector<std::string>{"*.mp4)"}));  // only one ")" is taken off
  EXPECT_TRUE(parseDialogFilters("").empty());
}

}  // namespace
}  // namespace kx
