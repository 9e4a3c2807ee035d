/*
 * Drives the video service's handling of files that pass between it, the user and the page:
 * dialogs, dropped files, media and data URLs, the file manager and saved copies. A test scripts
 * the dialog's answer first, calls the service, then reads lastRequest() to see what the dialog
 * was asked. The service's allow list and its last save folder carry over from call to call within
 * one test, so a check that something is not yet allowed has to come before the call that allows
 * it. Files go either under fx.root or in a separate OutsideTempDir.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/files.h"
#include "core/sha256.h"
#include "services/video/fixture.h"
#include "support/file_io.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class HandoffTest : public ::testing::Test {
 protected:
  // Parent folders are made first, so a name may contain subfolders. The stream is a temporary
  // that closes at the end of its statement, so the bytes are on disk before the path is returned.
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = fx.root.str(name);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  test::VideoFixture fx;
};

TEST_F(HandoffTest, PickFileParsesFiltersAndAllowsTheNeighbours) {
  test::OutsideTempDir outside;
  fs::create_directories(outside.path() / "pics");
  std::string chosen = outside.str("pics/ä b.png"), neighbour = outside.str("pics/other.wav");
  std::ofstream(chosen) << "png";
  std::ofstream(neighbour) << "wav";
  // Checked before the pick, so that the later EXPECT_TRUE on the same path can only be the work
  // of PickFile.
  EXPECT_FALSE(fx.service->IsAllowed(neighbour));
  fx.dialogs->answer(chosen);
  // Entries are split at the bar and need patterns in parentheses. "Broken" has none and is
  // dropped, so three entries yield two filters.
  auto picked = fx.service->PickFile("Choose", "Images (*.png *.jpg) | Broken | Audio (*.mp3)");
  ASSERT_TRUE(picked) << picked.error().message;
  EXPECT_EQ(*picked, chosen);
  auto request = fx.dialogs->lastRequest();
  EXPECT_EQ(request.title, "Choose");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].name, "Images");
  EXPECT_EQ(request.filters[0].patterns, (std::vector<std::string>{"*.png", "*.jpg"}));
  EXPECT_TRUE(fx.service->IsAllowed(neighbour));

  // No answer means the user cancelled. That is a success holding an empty string; a real error
  // would show up as "error" through value_or.
  fx.dialogs->answer(std::nullopt);
  EXPECT_EQ(fx.service->PickFile("Choose", "").value_or("error"), "") << "cancelled is no error";
}

TEST_F(HandoffTest, PickSaveLocationAddsMp4AndDoesNotAllow) {
  struct Case {
    std::optional<std::string> answer;
    std::string path;
  };
  test::OutsideTempDir outside;
  std::string dir = outside.str("out");
  // The ending is matched without regard to case: "/clip" gains ".mp4", while "/CLIP.MP4" comes
  // back untouched. A cancelled dialog stays empty and gains no extension.
  for (const auto& c : std::vector<Case>{{dir + "/clip", dir + "/clip.mp4"},
                                          {dir + "/CLIP.MP4", dir + "/CLIP.MP4"},
                                          {std::nullopt, ""}}) {
    fx.dialogs->answer(c.answer);
    EXPECT_EQ(fx.service->PickSaveLocation("Kadrilux.mp4").value_or("error"), c.path);
  }
  auto request = fx.dialogs->lastRequest();
  EXPECT_EQ(request.defaultName, "Kadrilux.mp4");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "MP4 Video");
  EXPECT_EQ(request.filters[0].patterns, std::vector<std::string>{"*.mp4"});
  // The file is created only after the loop, because a name that already exists is refused as a
  // save location. It exists for the check below, so the refusal there cannot be put down to a
  // missing file.
  fs::create_directories(dir);
  std::ofstream{dir + "/clip.mp4"};
  EXPECT_FALSE(fx.allowList.IsAllowed(dir + "/clip.mp4")) << "a save location is not served";
}

// Saving subtitles once went through the MP4 filter and came back as "captions.srt.mp4",
// which the subtitle writer then refused.
TEST_F(HandoffTest, PickSaveLocationForSubtitlesKeepsTheirKind) {
  test::OutsideTempDir outside;
  std::string dir = outside.str("subs");
  for (const char* format : {"srt", "vtt"}) {
    fx.dialogs->answer(dir + "/captions." + format);
    EXPECT_EQ(fx.service->PickSaveLocation(std::string("captions.") + format).value_or("error"),
              dir + "/captions." + format);
    // An answer without an ending takes that of the suggested name: "captions.vtt" with "/my
    // words" typed gives "/my words.vtt".
    fx.dialogs->answer(dir + "/my words");
    EXPECT_EQ(fx.service->PickSaveLocation(std::string("captions.") + format).value_or("error"),
              dir + "/my words." + format);
    auto request = fx.dialogs->lastRequest();
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].patterns, std::vector<std::string>{std::string("*.") + format});
  }
}

// Exporting twice with the suggested name used to end in the export's refusal after the
// dialog had asked to replace: the suggestion is now a free name where the dialog opens.
TEST_F(HandoffTest, SaveDialogSuggestsAFreeNameAndRefusesATakenOne) {
  test::OutsideTempDir outside;
  std::string dir = outside.str("exports");
  fs::create_directories(dir);
  // Accepting this answer makes its folder the one where the next dialog opens. The file itself is
  // created after the pick, since an existing one would be refused.
  fx.dialogs->answer(dir + "/output.mp4");
  ASSERT_EQ(fx.service->PickSaveLocation("output.mp4").value_or("error"), dir + "/output.mp4");
  std::ofstream{dir + "/output.mp4"};

  fx.dialogs->answer(std::nullopt);
  ASSERT_TRUE(fx.service->PickSaveLocation("output.mp4"));
  EXPECT_EQ(fx.dialogs->lastRequest().defaultFolder, dir);
  EXPECT_EQ(fx.dialogs->lastRequest().defaultName, "output-2.mp4");
  std::ofstream{dir + "/output-2.mp4"};
  // The cancelled dialog before this one did not forget the folder. With output.mp4 and
  // output-2.mp4 both present there, the count moves on to output-3.mp4.
  fx.dialogs->answer(std::nullopt);
  ASSERT_TRUE(fx.service->PickSaveLocation("output.mp4"));
  EXPECT_EQ(fx.dialogs->lastRequest().defaultName, "output-3.mp4");

  // Typed over the suggestion: refused at once, before any export work.
  fx.dialogs->answer(dir + "/output");
  // The extension is added before the check for an existing file: "output" becomes "output.mp4",
  // which is taken, and the message names the completed file.
  auto taken = fx.service->PickSaveLocation("output.mp4");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message, "output.mp4 already exists in " + dir + "; choose another name");
}

TEST_F(HandoffTest, SaveDroppedFileStaysInTheDropFolder) {
  std::string drops = *VideoService::dropFolder();
  struct Case {
    std::string name;
    std::string stored;  // "" when refused
  };
  // Just the last path element survives, so "../x" is stored as "x" inside the drop folder.
  // Quotes, percent signs and UTF-8 letters are kept as they are.
  for (const auto& c : std::vector<Case>{{"tön \"1\" 100%.png", "tön \"1\" 100%.png"},
                                          {"../x", "x"},
                                          {"sub/dir/y.wav", "y.wav"}}) {
    auto path = fx.service->SaveDroppedFile(c.name, base64Encode("bytes of " + c.name));
    ASSERT_TRUE(path) << c.name << ": " << path.error().message;
    EXPECT_EQ(*path, drops + "/" + c.stored);
    EXPECT_EQ(readFile(*path).value_or(""), "bytes of " + c.name);
    EXPECT_TRUE(fx.service->IsAllowed(*path));
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    // The mask strips the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
  // Two drops of one name: the later replaces the earlier.
  auto again = fx.service->SaveDroppedFile("x", base64Encode("second"));
  // "x" was already stored by the "../x" case above, which makes this the second drop of that
  // name.
  EXPECT_EQ(readFile(*again).value_or(""), "second");
  struct stat folder {};
  ASSERT_EQ(::stat(fs::path(drops).parent_path().c_str(), &folder), 0);
  // Mode 0700 on the parent keeps other users from reaching the 0644 files below it.
  EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the drop folder sits in the private temporary folder";

  // These names leave no usable last element, so they are refused although the data itself
  // decodes.
  for (const char* name : {"", ".", ".."}) {
    auto refused = fx.service->SaveDroppedFile(name, base64Encode("x"));
    ASSERT_FALSE(refused) << name;
    EXPECT_TRUE(refused.error().message.starts_with("failed to write temp file: ")) << refused.error().message;
  }
  auto undecodable = fx.service->SaveDroppedFile("a.png", "not base64!");
  ASSERT_FALSE(undecodable);
  EXPECT_TRUE(undecodable.error().message.starts_with("failed to decode file data: ")) << undecodable.error().message;
  // Data that cannot be decoded must not leave a file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(drops + "/a.png"));
}

TEST_F(HandoffTest, GetMediaURLEscapesAndAllowsTheFolder) {
  std::string file = write("Ü dir/a \"b\" 50%.mp3", "mp3");
  std::string sibling = write("Ü dir/c.png", "png");
  auto url = fx.service->GetMediaURL(file);
  ASSERT_TRUE(url) << url.error().message;
  // Escaping works on UTF-8 bytes: "Ü" is two bytes and becomes %C3%9C, and the percent sign
  // becomes %25. The expected text passes through fx.root.str, which holds as long as the root
  // path itself has nothing to escape.
  EXPECT_EQ(*url, "/_media/?path=" + fx.root.str("%C3%9C%20dir/a%20%22b%22%2050%25.mp3"));
  EXPECT_TRUE(fx.service->IsAllowed(sibling));

  EXPECT_EQ(fx.service->GetMediaURL("").error().message, "empty path");
  EXPECT_EQ(fx.service->GetMediaURL(fx.root.str("gone.mp3")).error().message,
            "failed to stat file: stat " + fx.root.str("gone.mp3") + ": no such file or directory");
  // x.png would sit beside gone.mp3, so it would be allowed if the failed call had opened that
  // folder.
  EXPECT_FALSE(fx.service->IsAllowed(fx.root.str("x.png"))) << "a failed call allows nothing";
}

TEST_F(HandoffTest, GetFileDataURL) {
  // The length is given because the bytes contain a NUL; built from the literal alone, the string
  // would stop after eight bytes.
  std::string bytes("\x89PNG\r\n\x1a\n\0\x01", 10);
  EXPECT_EQ(fx.service->GetFileDataURL(write("pic.PNG", bytes)).value_or(""),
            "data:image/png;base64," + base64Encode(bytes));
  // An empty file is no error: the URL ends right after the comma. An ending without a known type
  // falls back to application/octet-stream.
  EXPECT_EQ(fx.service->GetFileDataURL(write("empty.bin", "")).value_or(""), "data:application/octet-stream;base64,");
  // The two reasons differ by step: a missing file fails at open, a folder opens and fails at
  // read.
  for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
           {fx.root.str("gone.png"), "open " + fx.root.str("gone.png") + ": no such file or directory"},
           {fx.root.str(), "read " + fx.root.str() + ": is a directory"}}) {
    EXPECT_EQ(fx.service->GetFileDataURL(path).error().message, "failed to read file: " + reason);
  }
}

TEST_F(HandoffTest, OpenInFileManagerOpensTheFolder) {
  ASSERT_TRUE(fx.service->OpenInFileManager(fx.root.str("exports/../exports/v 1.mp4")));
  // The path is normalised before the file name is cut off, so the ".." detour does not reach the
  // opener.
  EXPECT_EQ(fx.opener->opened(), std::vector<std::string>{fx.root.str("exports")});

  fx.opener->failWith("start xdg-open: no such file or directory");
  auto refused = fx.service->OpenInFileManager(fx.root.str("exports/v 1.mp4"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "start xdg-open: no such file or directory");
}

TEST_F(HandoffTest, ConstructionAllowsThePrivateTemporaryFolderOnly) {
  // The fixture's root doubles as the shared temporary folder here; the checks below rest on that.
  ASSERT_EQ(fx.root.str(), tempRoot());
  auto mine = privateTempDir();
  ASSERT_TRUE(mine) << mine.error().message;
  // The private folder lies directly under the root, so its own name plus "/thumb.jpg" lands
  // inside it.
  EXPECT_TRUE(fx.service->IsAllowed(write(fs::path(*mine).filename().string() + "/thumb.jpg", "x")));
  EXPECT_FALSE(fx.service->IsAllowed(write("planted.png", "x"))) << "anyone may write into the shared folder";
  EXPECT_FALSE(fx.service->IsAllowed("/etc/hostname"));
}

// "Save a copy" of a render: the copy carries the original's record and archived inputs,
// byte for byte, so its provenance reads the same wherever the user keeps it.
TEST_F(HandoffTest, SaveCopyBringsTheRecordsAlongOrNothingAtAll) {
  std::string render = write("renders/clip.mp4", "video bytes");
  write("renders/clip.mp4.provenance.json", "{\"version\": 1}\n");
  write("renders/clip.mp4.provenance/source-1.png", "input bytes");
  // SaveCopy takes only files that are allowed, so this must come before the loop. secret.mp4 lies
  // outside renders/ and is never allowed.
  fx.service->AllowFile(render);
  test::OutsideTempDir outside;
  std::string dir = outside.str();
  std::ofstream(outside.str("taken.mp4")) << "someone else's";
  std::string unshown = write("secret.mp4", "not for the page");

  struct Case {
    std::string what;
    std::string path;  // asked to copy
    std::optional<std::string> answer;
    std::string result;  // the copy, or the error
    std::set<std::string> folder;  // what the destination folder holds afterwards
  };
  const std::set<std::string> before{"taken.mp4"};
  const std::set<std::string> copied{"taken.mp4", "kept.mp4", "kept.mp4.provenance", "kept.mp4.provenance.json"};
  // The order matters, since all cases share one destination folder. The first two must leave it
  // as it was, the third fills it, and the last expects the third's files still there.
  for (const auto& c : std::vector<Case>{
           {"cancelled", render, std::nullopt, "", before},
           {"occupied", render, dir + "/taken.mp4", "taken.mp4 already exists in " + dir + "; choose another name",
            before},
           {"saved, extension added", render, dir + "/kept", dir + "/kept.mp4", copied},
           // Last: refused before the dialog, so its answer is never taken.
           {"not shown by the page", unshown, std::nullopt, "not a file the page may save: " + unshown, copied},
       }) {
    SCOPED_TRACE(c.what);
    fx.dialogs->answer(c.answer);
    auto saved = fx.service->SaveCopy(c.path);
    EXPECT_EQ(saved ? *saved : saved.error().message, c.result);
    EXPECT_EQ(test::entriesOf(outside.path()), c.folder);
  }
  // The last case never reached the dialog, so this request belongs to the "saved" case. The
  // suggestion is the render's own name.
  EXPECT_EQ(fx.dialogs->lastRequest().defaultName, "clip.mp4");
  EXPECT_EQ(test::readAll(dir + "/kept.mp4"), "video bytes");
  EXPECT_EQ(test::readAll(dir + "/kept.mp4.provenance.json"), "{\"version\": 1}\n");
  // Both records are renamed after the copy: clip.mp4.provenance becomes kept.mp4.provenance,
  // while the files inside keep their names.
  EXPECT_EQ(test::readAll(dir + "/kept.mp4.provenance/source-1.png"), "input bytes");
}

}  // namespace
}  // namespace kx
