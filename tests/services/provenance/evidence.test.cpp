/*
 * Checks how the evidence beside an exported media file is gathered. copyMediaEvidence() copies a
 * file or a tree; archiveMediaInputs() picks the input files out of an ffmpeg argument list,
 * copies them as numbered sources into a folder named after the output, and fills in a receipt
 * with their checksums. writeGeneratedOutputAt() saves a provider's bytes together with a record,
 * which a later archive of that file reads and carries along. The picture list test runs ffmpeg
 * itself, so the program has to be installed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/files.h"
#include "core/sha256.h"
#include "services/provenance/evidence.h"
#include "services/provenance/generated_output.h"
#include "services/provenance/programs.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx::provenance {
namespace {

namespace fs = std::filesystem;

// Success becomes an empty string, so a single comparison covers both success and the exact error
// text.
std::string errorOf(const Result<void>& result) { return result ? "" : result.error().message; }

TEST(CopyMediaEvidence, CopiesFilesAndFoldersRecursively) {
  test::TempDir dir;
  fs::create_directories(dir.str("src/b/deep"));
  test::writeBytes(dir.str("src/a.png"), "png");
  test::writeBytes(dir.str("src/b/deep/c.json"), "{}");
  // The parent folder "out" doesn't exist yet; the copy has to create it.
  ASSERT_EQ(errorOf(copyMediaEvidence(dir.str("src"), dir.str("out/copy"))), "");
  EXPECT_EQ(readFile(dir.str("out/copy/a.png")).value(), "png");
  EXPECT_EQ(readFile(dir.str("out/copy/b/deep/c.json")).value(), "{}");
  // A single file is accepted as the source as well, and the destination is then the copy itself,
  // not a folder to put it in.
  ASSERT_EQ(errorOf(copyMediaEvidence(dir.str("src/a.png"), dir.str("single"))), "");
  EXPECT_EQ(readFile(dir.str("single")).value(), "png");
}

TEST(CopyMediaEvidence, RefusesLinksSpecialFilesAndCopiesIntoItself) {
  test::TempDir dir;
  // The link lies one level down, so it is met only while descending and not when the source
  // itself is checked.
  fs::create_directories(dir.str("linked/inner"));
  test::writeBytes(dir.str("outside"), "secret");
  fs::create_symlink(dir.str("outside"), dir.str("linked/inner/z-link"));
  fs::create_directories(dir.str("piped"));
  // A blocking open of a FIFO without a writer would hang the test, so the type has to be judged
  // before the file is opened.
  ASSERT_EQ(::mkfifo(dir.str("piped/pipe").c_str(), 0600), 0);
  fs::create_directories(dir.str("archive"));
  // A link and a device are also given directly as the source. In the destination cases,
  // "linked/../archive/./y" comes down to "archive/y", so comparing unresolved text would miss
  // that it lies inside the source.
  struct Case {
    std::string source, destination, message;
  } cases[] = {
      {dir.str("linked"), dir.str("o1"), "provenance archive contains a non-regular file"},
      {dir.str("piped"), dir.str("o2"), "provenance archive contains a non-regular file"},
      {dir.str("linked/inner/z-link"), dir.str("o3"), "provenance archive contains a non-regular file"},
      {"/dev/null", dir.str("o4"), "provenance archive contains a non-regular file"},
      {dir.str("archive"), dir.str("archive"), "provenance destination must be outside the source archive"},
      {dir.str("archive"), dir.str("archive/sub/x"), "provenance destination must be outside the source archive"},
      {dir.str("archive"), dir.str("linked/../archive/./y"), "provenance destination must be outside the source archive"},
      {dir.str("missing"), dir.str("o5"), "lstat " + dir.str("missing") + ": no such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(copyMediaEvidence(c.source, c.destination)), c.message) << c.source;
  // fs::exists() follows links, and the target is still there, so a link that had been copied
  // would be noticed.
  EXPECT_FALSE(fs::exists(dir.str("o1/inner/z-link")));
  // The destination is refused before any folder is created inside the source.
  EXPECT_FALSE(fs::exists(dir.str("archive/sub")));
  // A sibling whose name merely starts like the source is outside it.
  EXPECT_EQ(errorOf(copyMediaEvidence(dir.str("archive"), dir.str("archive2"))), "");
}

// archive() fills the receipt, which the tests then inspect. The receipt outlives a call, so a
// test that archives repeatedly passes in the result of the previous run.
class ArchiveMediaInputs : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.str(name); }
  // Archives for an output "out/result.mp4" and returns the error text ("" on success).
  std::string archive(const Args& args) { return errorOf(archiveMediaInputs(args, receipt_)); }
  // The evidence folder is the output's full name with ".provenance" added, extension included.
  std::string copyOf(const std::string& file) const { return path("out/result.mp4.provenance/" + file); }

  test::TempDir dir_;
  MediaReceipt receipt_;
};

TEST_F(ArchiveMediaInputs, NumbersFileInputsAndSkipsGeneratedOnes) {
  test::writeBytes(path("photo.PNG"), "image bytes");
  test::writeBytes(path("README"), "no extension");
  test::writeBytes(path("archive.tar.gz"), "two dots");
  // A leftover value that archiving must clear; the receipt expected below has an empty checksum
  // in its place.
  receipt_.output_sha256 = "stale";
  Args args{"-loop", "1", "-i", path("photo.PNG"), "-f", "lavfi", "-i", "anullsrc", "-i", path("README"),
            "-i", path("archive.tar.gz"), path("out/result.mp4")};
  ASSERT_EQ(archive(args), "");
  // The lavfi input is no file and uses up no number, so README becomes source-2. Only the last
  // extension is kept, with its case: photo.PNG gives source-1.PNG and archive.tar.gz gives
  // source-3.gz.
  EXPECT_EQ(receipt_, (MediaReceipt{1, kUnknownOrigin, kExportOperation, "",
                                    {{"source-1.PNG", sha256Hex("image bytes")},
                                     {"source-2", sha256Hex("no extension")},
                                     {"source-3.gz", sha256Hex("two dots")}},
                                    kExportCredentials}));
  EXPECT_EQ(readFile(copyOf("source-2")).value(), "no extension");
  EXPECT_EQ(fs::status(path("out/result.mp4.provenance")).permissions(), fs::perms(0755));
}

// The frames ffmpeg's concat reader gives for a list, one checksum line each.
std::string concatFrames(const std::string& list) {
  std::string out;
  // "-safe 0" lets the list name absolute paths. EXPECT is used because ASSERT returns without a
  // value and so can't be used in a function that returns a string.
  EXPECT_EQ(test::runProgram({"ffmpeg", "-hide_banner", "-f", "concat", "-safe", "0", "-i", list, "-f", "framemd5", "-"},
                             &out),
            0)
      << list;
  return out;
}

TEST_F(ArchiveMediaInputs, AListOfPicturesBringsItsPicturesAndRendersAloneOnceTheyAreGone) {
  // The apostrophe in the folder name tests the list's quoting: inside single quotes it is written
  // as '\'' by closing the quotes, adding an escaped apostrophe and opening them again.
  fs::create_directories(path("drawn/it's here"));
  const std::string red = path("drawn/it's here/red.png"), blue = path("drawn/blue.png");
  // Two plain colours, so that pictures swapped or lost by the archive would change the frame
  // checksums.
  for (auto [file, colour] : {std::pair{red, "red"}, std::pair{blue, "blue"}}) {
    ASSERT_EQ(test::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                std::string("color=c=") + colour + ":s=32x32", "-frames:v", "1", file}),
              0);
  }
  // The red picture twice (one copy in the archive), the blue one named relative to the list.
  test::writeBytes(path("drawn/captions.ffconcat"),
                   "ffconcat version 1.0\nfile '" + path("drawn/it'\\''s here/red.png") +
                       "'\noption framerate 30\nduration 0.1\nfile blue.png\nduration 0.2\nfile '" +
                       path("drawn/it'\\''s here/red.png") + "'\n");
  // Taken while the originals still exist, as the reference for the comparison at the end.
  const std::string frames = concatFrames(path("drawn/captions.ffconcat"));
  ASSERT_EQ(archive({"-f", "concat", "-safe", "0", "-i", path("drawn/captions.ffconcat"), path("out/result.mp4")}), "");
  // With the originals gone, the archived list can render only from the copies beside it.
  fs::remove_all(path("drawn"));

  const std::string list = readFile(copyOf("source-1.ffconcat")).value();
  // Pictures are numbered in order of first appearance, and the repeated red one reuses 1.png. The
  // names become relative to the list, while the option and duration lines stay as they were.
  EXPECT_EQ(list,
            "ffconcat version 1.0\nfile 'source-1-files/1.png'\noption framerate 30\nduration 0.1\n"
            "file 'source-1-files/2.png'\nduration 0.2\nfile 'source-1-files/1.png'\n");
  // The checksum covers the rewritten list that lies in the archive, not the list that was passed
  // in.
  EXPECT_EQ(receipt_.sources.at(0).sha256, sha256Hex(list));
  EXPECT_EQ(concatFrames(copyOf("source-1.ffconcat")), frames);
}

TEST_F(ArchiveMediaInputs, AListNamingAMissingPictureIsNotArchived) {
  test::writeBytes(path("captions.ffconcat"), "ffconcat version 1.0\nfile 'gone.png'\n");
  // The relative name is looked up in the list's own folder, which is why the error gives the full
  // path.
  EXPECT_EQ(archive({"-f", "concat", "-i", path("captions.ffconcat"), path("out/result.mp4")}),
            "lstat " + path("gone.png") + ": no such file or directory");
}

TEST_F(ArchiveMediaInputs, CopiesKeepTheirSourcesPermissions) {
  test::writeBytes(path("private.png"), "only mine");
  test::writeBytes(path("shared.wav"), "anyone");
  // Set explicitly, so the expected modes don't depend on the umask of the test run.
  fs::permissions(path("private.png"), fs::perms(0600));
  fs::permissions(path("shared.wav"), fs::perms(0644));
  ASSERT_EQ(archive({"-i", path("private.png"), "-i", path("shared.wav"), path("out/result.mp4")}), "");
  EXPECT_EQ(fs::status(copyOf("source-1.png")).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(copyOf("source-2.wav")).permissions(), fs::perms(0644));
}

TEST_F(ArchiveMediaInputs, CarriesInputRecordsAndSidecarsAlongTheChain) {
  test::TempDir store;
  // Saved under a separate root, so the record and sidecar have to be found from the input's own
  // path and not from the output's.
  std::string generated = writeGeneratedOutputAt(store.str(), kGenAiPrefix, "imagen_1_0.png", "pixels").value();
  // Made by hand to play the evidence of an earlier export; the nested folder shows that the
  // sidecar is copied recursively.
  fs::create_directories(sidecarOf(generated) + "/nested");
  test::writeBytes(sidecarOf(generated) + "/nested/source-1.png", "older");
  std::string record = readFile(recordFileOf(generated)).value();

  ASSERT_EQ(archive({"-i", generated, path("out/result.mp4")}), "");
  // The record names the provider's prefix, but the export's receipt gets the general marker for
  // AI sources.
  EXPECT_EQ(receipt_.ai_origin, kAiSourceOrigin);
  EXPECT_EQ(readFile(recordFileOf(copyOf("source-1.png"))).value(), record);  // byte for byte
  EXPECT_EQ(readFile(sidecarOf(copyOf("source-1.png")) + "/nested/source-1.png").value(), "older");
}

TEST_F(ArchiveMediaInputs, OnlyAClassifiedOriginMarksTheExport) {
  // Three different known origins lead to one marker; an unknown or missing origin must not mark
  // the export as AI-made.
  struct Case {
    std::string origin, expected;
  } cases[] = {
      {"kadrilux-genai", kAiSourceOrigin},
      {"kadrilux-runway", kAiSourceOrigin},
      {"Google Gemini Omni", kAiSourceOrigin},
      {kUnknownOrigin, kUnknownOrigin},
      {"", kUnknownOrigin},
  };
  test::writeBytes(path("in.mp4"), "video");
  for (const auto& c : cases) {
    // The checksum has to match the bytes of in.mp4, or archiving would stop with the "source
    // changed" error before looking at the result.
    MediaReceipt prior{1, c.origin, kExportOperation, sha256Hex("video"), {}, kExportCredentials};
    ASSERT_TRUE(replaceFileAtomic(recordFileOf(path("in.mp4")), encodeReceipt(prior), 0644));
    // Removes the evidence of the previous case, so that each one starts without an output folder.
    fs::remove_all(path("out"));
    ASSERT_EQ(archive({"-i", path("in.mp4"), path("out/result.mp4")}), "");
    EXPECT_EQ(receipt_.ai_origin, c.expected) << c.origin;
  }
}

TEST_F(ArchiveMediaInputs, RefusesInputsThatCannotBeArchivedFaithfully) {
  fs::create_directories(path("a folder"));
  test::writeBytes(path("target.wav"), "tone");
  fs::create_symlink(path("target.wav"), path("link.wav"));
  test::writeBytes(path("edited clip.mp4"), "edited");
  // Records the checksum of "original" for a file that holds "edited", as if the clip had been
  // altered after its record was written.
  MediaReceipt prior{1, kUnknownOrigin, kExportOperation, sha256Hex("original"), {}, kExportCredentials};
  ASSERT_TRUE(replaceFileAtomic(recordFileOf(path("edited clip.mp4")), encodeReceipt(prior), 0644));
  test::writeBytes(path("bad record.mp4"), "x");
  test::writeBytes(recordFileOf(path("bad record.mp4")), "not json");
  // The folder and the device are refused as inputs, whereas the link, whose target is a regular
  // file, gets the message of the copying step. Paths with spaces are included because the
  // arguments are separate strings and need no quoting.
  struct Case {
    std::string input, message;
  } cases[] = {
      {path("missing.png"), "archive input: stat " + path("missing.png") + ": no such file or directory"},
      {path("a folder"), "provenance input is not a regular file"},
      {"/dev/null", "provenance input is not a regular file"},
      {path("link.wav"), "provenance archive contains a non-regular file"},
      {path("edited clip.mp4"), "source changed since provenance was recorded: edited clip.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(archive({"-i", c.input, path("out/result.mp4")}), c.message) << c.input;
  // Only the start is compared, which leaves the parser's own wording free to change.
  EXPECT_TRUE(archive({"-i", path("bad record.mp4"), path("out/result.mp4")}).starts_with("parse ")) << "garbage record";
}

TEST(GeneratedOutput, EachSaveGetsItsOwnFolderAndRecord) {
  test::TempDir dir;
  std::string root = dir.str("data/generated");
  // The root doesn't exist before this call. Of the name only the last component is used, so
  // "../../runway_7.mp4" can't lead out of the new folder.
  std::string first = writeGeneratedOutputAt(root, kRunwayPrefix, "../../runway_7.mp4", "one").value();
  std::string second = writeGeneratedOutputAt(root, kRunwayPrefix, "runway_7.mp4", "two").value();
  // The same file name saved twice gets two folders, so the second save can't overwrite the first.
  EXPECT_NE(fs::path(first).parent_path(), fs::path(second).parent_path());
  for (const auto& [saved, bytes] : {std::pair{first, "one"}, std::pair{second, "two"}}) {
    EXPECT_EQ(fs::path(saved).filename(), "runway_7.mp4");
    // The file lies exactly one folder below the root, and that folder's name starts with the
    // provider's prefix.
    EXPECT_EQ(fs::path(saved).parent_path().parent_path(), root);
    EXPECT_TRUE(fs::path(saved).parent_path().filename().string().starts_with("kadrilux-runway-"));
    EXPECT_EQ(readFile(saved).value(), bytes);
    EXPECT_EQ(fs::status(saved).permissions(), fs::perms(0644));
    auto record = parseReceipt(readFile(recordFileOf(saved)).value(), "r").value();
    // A saved output's record has the checksum of its own bytes and an empty source list, unlike
    // an export's receipt, which lists sources and leaves its own checksum empty.
    EXPECT_EQ(record, (MediaReceipt{1, kRunwayPrefix, kProviderOperation, sha256Hex(bytes), {}, kProviderCredentials}));
  }
}

TEST(GeneratedOutput, FailuresSayWhatWasKept) {
  test::TempDir dir;
  // A regular file in place of a parent folder makes creating the root fail even for a privileged
  // user, which removing write permission would not.
  test::writeBytes(dir.str("file"), "");
  auto noRoot = writeGeneratedOutputAt(dir.str("file/generated"), kGenAiPrefix, "a.png", "x");
  ASSERT_FALSE(noRoot);
  EXPECT_TRUE(noRoot.error().message.starts_with("create generated output root: ")) << noRoot.error().message;

  // A name that leaves nothing to write to: the new folder is removed again.
  auto noName = writeGeneratedOutputAt(dir.str("store"), kGenAiPrefix, "/", "x");
  ASSERT_FALSE(noName);
  EXPECT_TRUE(noName.error().message.starts_with("write output: ")) << noName.error().message;
  // The root itself may stay behind; what must be gone is the folder made for this save.
  EXPECT_TRUE(fs::is_empty(dir.str("store")));
}

}  // namespace
}  // namespace kx::provenance
