/*
 * Exercises the whole life of a media export against a real folder and real ffmpeg. Preparing
 * archives the inputs into a staging folder, the returned argument list is run, commit publishes
 * the video with its sidecar folder and record, and closing drops the staging and the lease. The
 * fixture snapshots the folder's names in before_, and added() reports what has appeared since, so
 * a refused or failed export must give an empty set. The access double counts open leases, which
 * shows whether an early return let one go. Later tests kill the runner midway and check which
 * leftovers the start-up sweep may delete.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <thread>

#include "core/files.h"
#include "services/provenance/export.h"
#include "services/provenance/generated_output.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "services/provenance/programs.h"

namespace kx::provenance {
namespace {

namespace fs = std::filesystem;

// Records what was leased and whether every lease ended; can refuse.
class RecordingAccess : public fileaccess::MediaAccess {
 public:
  // Stores the paths before it decides, so `leased` is filled even on a refusal, and an empty
  // `leased` shows that no paths were asked for.
  Result<fileaccess::Release> Acquire(const std::vector<std::string>& paths) override {
    leased = paths;
    if (refuse) return fail("access denied");
    ++open;
    // The callback holds a raw `this`, so the access object must outlive any export prepared with
    // it. Exports here are locals of the tests, which end before the fixture's member does.
    return fileaccess::Release([this] { --open; });
  }
  std::vector<std::string> leased;
  int open = 0;
  bool refuse = false;
};

class MediaExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names with spaces, quotes and non-ASCII letters travel everywhere unchanged.
    folder_ = dir_.str("Übung \"final\" cut");
    fs::create_directories(folder_);
    image_ = folder_ + "/cover art.png";
    tone_ = folder_ + "/tön.wav";
    output_ = folder_ + "/export 1.mp4";
    test::makeImage(image_);
    test::makeTone(tone_);
    // makeImage and makeTone drop ffmpeg's exit status, so a failed or absent ffmpeg is noticed
    // here, by the missing files. The snapshot comes after this, so the inputs never count as
    // added.
    ASSERT_TRUE(fs::exists(image_) && fs::exists(tone_)) << "ffmpeg could not make the test media";
    before_ = test::entriesOf(folder_);
  }

  // The looped image and the silent lavfi source have no end of their own; `-t 1` is what stops
  // the run. The third input is opened but not mapped, so the list also carries an input that is
  // no file. The image sits at index 6, which a later test relies on.
  Args exportArgs(const std::string& image, const std::string& tone, const std::string& output) const {
    return {"-hide_banner", "-loglevel", "error", "-loop", "1", "-i", image, "-i", tone,
            "-f", "lavfi", "-i", "anullsrc=r=44100", "-map", "0:v", "-map", "1:a", "-t", "1",
            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", output};
  }
  Args exportArgs() const { return exportArgs(image_, tone_, output_); }

  // On success the prepared export is dropped on return, which closes it, so callers can check for
  // leftovers straight after either outcome.
  std::string prepareError(const Args& args) {
    auto prepared = prepareMediaExport(args, access_);
    return prepared ? "" : prepared.error().message;
  }

  // Runs a whole export the way a runner does; returns the error text ("" on success).
  std::string runExport(const Args& args) {
    // `prepared` is a local, so staging and lease end on each return path without an explicit
    // close(), including the one where ffmpeg fails and commit is skipped.
    auto prepared = prepareMediaExport(args, access_);
    if (!prepared) return prepared.error().message;
    Args ffmpeg{"ffmpeg"};
    ffmpeg.insert(ffmpeg.end(), prepared->args().begin(), prepared->args().end());
    if (test::runProgram(ffmpeg) != 0) return "ffmpeg failed";
    auto committed = prepared->commit();
    return committed ? "" : committed.error().message;
  }

  // Compares top-level names only: a file whose content changed, or one that vanished, does not
  // show up here.
  std::set<std::string> added() const {
    std::set<std::string> now = test::entriesOf(folder_), extra;
    for (const auto& name : now) if (!before_.contains(name)) extra.insert(name);
    return extra;
  }

  test::TempDir dir_;
  RecordingAccess access_;
  std::string folder_, image_, tone_, output_;
  // Tests that plant files of their own take this snapshot again afterwards, otherwise the planted
  // names would count as added.
  std::set<std::string> before_;
};

TEST_F(MediaExportTest, PublishesOutputWithRecordAndExactInputs) {
  ASSERT_EQ(runExport(exportArgs()), "");
  EXPECT_EQ(added(), (std::set<std::string>{"export 1.mp4", "export 1.mp4.provenance", "export 1.mp4.provenance.json"}));
  EXPECT_EQ(access_.open, 0);
  // The folder comes first, then each file input followed by its sidecar and record names,
  // although neither exists for these inputs. The lavfi source asks for nothing.
  EXPECT_EQ(access_.leased, (std::vector<std::string>{folder_, image_, image_ + ".provenance",
                                                      image_ + ".provenance.json", tone_, tone_ + ".provenance",
                                                      tone_ + ".provenance.json"}));

  auto record = parseReceipt(readFile(recordFileOf(output_)).value(), "r").value();
  EXPECT_EQ(record.output_sha256, test::sha256sum(output_));
  ASSERT_EQ(record.sources.size(), 2u);
  // Archived copies are named by input position plus the original extension, so "cover art.png"
  // becomes source-1.png and the user's file name is not needed to find the copy.
  EXPECT_EQ(record.sources[0].file, "source-1.png");
  EXPECT_EQ(record.sources[1].file, "source-2.wav");
  // The recorded hashes are checked against the published copies; the check after the loop ties
  // the first copy back to the original image.
  for (const auto& source : record.sources) {
    EXPECT_EQ(source.sha256, test::sha256sum(sidecarOf(output_) + "/" + source.file)) << source.file;
  }
  EXPECT_EQ(record.sources[0].sha256, test::sha256sum(image_));
  EXPECT_EQ(record.ai_origin, kUnknownOrigin);
  EXPECT_EQ(record.credentials, kExportCredentials);
}

TEST_F(MediaExportTest, StagedListPointsFFmpegAtTheCopies) {
  auto prepared = prepareMediaExport(exportArgs(), access_);
  ASSERT_TRUE(prepared) << prepared.error().message;
  const Args& staged = prepared->args();
  std::string stagedOutput = prepared->staging() + "/export 1.mp4";
  EXPECT_TRUE(fs::path(prepared->staging()).filename().string().starts_with(".kadrilux-export-"));
  // Staging sits directly inside the destination folder, which is why added() would reveal one
  // left behind.
  EXPECT_EQ(fs::path(prepared->staging()).parent_path(), folder_);
  // The copies already lie where the staged video's own sidecar belongs: <staging>/export
  // 1.mp4.provenance/source-1.png. Apart from the two inputs and the output, the list must match
  // the caller's word for word.
  Args expected = exportArgs(sidecarOf(stagedOutput) + "/source-1.png", sidecarOf(stagedOutput) + "/source-2.wav",
                             stagedOutput);
  EXPECT_EQ(staged, expected);  // the lavfi source is passed on as it was
  EXPECT_EQ(prepared->output(), output_);
  // The lease spans the time from preparing to closing, so the inputs stay accessible while ffmpeg
  // would be running.
  EXPECT_EQ(access_.open, 1);
  prepared->close();
  EXPECT_EQ(access_.open, 0);
  EXPECT_TRUE(added().empty());
}

TEST_F(MediaExportTest, RefusesToOverwriteAnInputBeforeCreatingAnything) {
  // A hard link is a second name for the same file, so comparing path text cannot find this clash;
  // the file's identity has to be compared.
  fs::create_hard_link(image_, folder_ + "/hard link.png");
  before_ = test::entriesOf(folder_);
  // The relative case only names the image while the working directory is folder_. That directory
  // belongs to the whole process, so it is put back after the loop.
  auto cwd = fs::current_path();
  fs::current_path(folder_);
  // Four spellings of one file: the same path, a relative one, one with dot segments, and the hard
  // link. The folder "sub" does not exist, so the third matches only if "sub/.." is folded as
  // text.
  struct Case {
    std::string output;
  } cases[] = {{image_}, {"cover art.png"}, {folder_ + "/./sub/../cover art.png"}, {folder_ + "/hard link.png"}};
  for (const auto& c : cases) {
    EXPECT_EQ(prepareError(exportArgs(image_, tone_, c.output)), "export must not overwrite its input") << c.output;
    // A generated input named like the output is refused as well.
    EXPECT_EQ(prepareError({"-f", "lavfi", "-i", c.output, c.output}), "export must not overwrite its input");
  }
  fs::current_path(cwd);
  EXPECT_EQ(prepareError({}), "missing media output");
  // Acquire was never reached, which proves the overwrite check runs before access is requested
  // and not just before staging is made.
  EXPECT_TRUE(access_.leased.empty());
  EXPECT_TRUE(added().empty());
}

// A zero-byte file at the output path counts as a reserved name and may be replaced. The sidecar
// and record names get no such allowance: even an empty file there is refused.
TEST_F(MediaExportTest, AnEmptyPlaceholderIsReplacedAnythingElseRefused) {
  test::writeBytes(output_, "");
  ASSERT_EQ(runExport(exportArgs()), "");
  EXPECT_GT(fs::file_size(output_), 0u);

  struct Case {
    std::string occupied;
    bool folder;
  } cases[] = {{"taken.mp4", false}, {"taken.mp4.provenance", true}, {"taken.mp4.provenance.json", false},
               {"taken.mp4.provenance", false}};
  for (const auto& c : cases) {
    std::string taken = folder_ + "/taken.mp4";
    // Clears the previous case's item so that just one name is occupied at a time; remove_all also
    // copes with the case that is a folder.
    for (const char* suffix : {"", ".provenance", ".provenance.json"}) fs::remove_all(taken + suffix);
    if (c.folder) fs::create_directory(folder_ + "/" + c.occupied);
    else test::writeBytes(folder_ + "/" + c.occupied, c.occupied == "taken.mp4" ? "not empty" : "");
    before_ = test::entriesOf(folder_);
    EXPECT_EQ(prepareError(exportArgs(image_, tone_, taken)),
              "export destination already exists; choose a new filename: " + folder_ + "/" + c.occupied);
    EXPECT_TRUE(added().empty());
    EXPECT_EQ(access_.open, 0);
  }
}

TEST_F(MediaExportTest, ADestinationThatAppearsBeforeCommitIsNotReplaced) {
  auto prepared = prepareMediaExport(exportArgs(), access_);
  ASSERT_TRUE(prepared);
  Args ffmpeg{"ffmpeg"};
  ffmpeg.insert(ffmpeg.end(), prepared->args().begin(), prepared->args().end());
  ASSERT_EQ(test::runProgram(ffmpeg), 0);
  // Planted after preparing has already found the names free, so only a second check inside commit
  // can catch it.
  test::writeBytes(recordFileOf(output_), "someone else's");
  auto committed = prepared->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().message,
            "export destination already exists; choose a new filename: " + recordFileOf(output_));
  prepared->close();
  // The snapshot predates the planted record, so that is the one name expected. The video is
  // missing too: one occupied name stops all three items from being published.
  EXPECT_EQ(added(), std::set<std::string>{"export 1.mp4.provenance.json"});
  EXPECT_EQ(readFile(recordFileOf(output_)).value(), "someone else's");
}

TEST_F(MediaExportTest, AFailedRunLeavesNothingBehind) {
  {
    auto prepared = prepareMediaExport(exportArgs(), access_);
    ASSERT_TRUE(prepared);
    // Index 6 is the archived image and the last argument the staged output, so the failing
    // command works on the same paths as a real run.
    Args broken{"ffmpeg", "-i", prepared->args()[6], "-c:v", "no-such-encoder", prepared->args().back()};
    ASSERT_NE(test::runProgram(broken), 0);
    // The runner skips commit and closes by leaving scope.
  }
  EXPECT_TRUE(added().empty());
  EXPECT_EQ(access_.open, 0);

  // Committing although FFmpeg wrote nothing fails as evidence, and close cleans up.
  auto prepared = prepareMediaExport(exportArgs(), access_);
  ASSERT_TRUE(prepared);
  auto committed = prepared->commit();
  ASSERT_FALSE(committed);
  EXPECT_TRUE(committed.error().message.starts_with("export evidence failed; destination unchanged: "));
  prepared->close();
  EXPECT_TRUE(added().empty());
}

TEST_F(MediaExportTest, BadInputsAndDestinationsGiveTheirMessageAndLeaveNothing) {
  fs::create_directories(folder_ + "/a folder.png");
  test::writeBytes(folder_ + "/changed.png", "now");
  // The record claims an output hash that the bytes "now" do not have, which makes changed.png
  // look edited after it was recorded.
  MediaReceipt prior{1, kUnknownOrigin, kExportOperation, std::string(64, '0'), {}, kExportCredentials};
  ASSERT_TRUE(replaceFileAtomic(recordFileOf(folder_ + "/changed.png"), encodeReceipt(prior), 0644));
  before_ = test::entriesOf(folder_);
  const std::string evidence = "export evidence failed; destination unchanged: ";
  struct Case {
    std::string image, message;
  } cases[] = {
      {folder_ + "/missing.png", evidence + "archive input: stat " + folder_ + "/missing.png: no such file or directory"},
      {folder_ + "/a folder.png", evidence + "provenance input is not a regular file"},
      {"/dev/zero", evidence + "provenance input is not a regular file"},
      {folder_ + "/changed.png", evidence + "source changed since provenance was recorded: changed.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prepareError(exportArgs(c.image, tone_, output_)), c.message);
    EXPECT_TRUE(added().empty()) << c.image;
    EXPECT_EQ(access_.open, 0);
  }

  access_.refuse = true;
  // The reason given by the access object is kept at the end of the longer message.
  EXPECT_EQ(prepareError(exportArgs()),
            "export requires access to input evidence and the output folder; an exact-file selection is insufficient "
            "(no output written): access denied");
  access_.refuse = false;

  // Two ways for creating the staging folder to fail: its parent does not exist, or the parent
  // exists but cannot be written. `locked` marks the second.
  for (const std::string& out : {folder_ + "/no such folder/out.mp4", output_}) {
    bool locked = out == output_;
    // Root writes through permission bits; only the immutable flag stops it.
    if (locked) {
      ASSERT_EQ(test::runProgram({::geteuid() == 0 ? "chattr" : "chmod", ::geteuid() == 0 ? "+i" : "0555", folder_}), 0);
    }
    std::string message = prepareError(exportArgs(image_, tone_, out));
    // Unlocked before any check runs, so that a failing expectation cannot leave a folder the
    // temporary directory is unable to delete.
    if (locked) test::runProgram({::geteuid() == 0 ? "chattr" : "chmod", ::geteuid() == 0 ? "-i" : "0755", folder_});
    std::string staging = fs::path(out).parent_path().string() + "/.kadrilux-export-";
    EXPECT_TRUE(message.starts_with("create export staging folder (no output written): mkdir " + staging)) << message;
    EXPECT_TRUE(added().empty());
    EXPECT_EQ(access_.open, 0);
  }
}

// An input's own record is read only when it is a small regular file: a pipe there once
// hung the export for ever, a link to /dev/zero read until memory ran out.
TEST_F(MediaExportTest, AnInputRecordThatIsNotASmallRegularFileIsRefusedAtOnce) {
  const std::string record = recordFileOf(image_);
  const std::string evidence = "export evidence failed; destination unchanged: ";
  // The last two cases hit different limits. 2u << 20 is 2097152 bytes, over the 1048576 allowed,
  // so that file is refused for its size; 5000 brackets fit easily and are stopped by the depth
  // limit of 64 instead.
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string message;
  } cases[] = {
      {"a pipe nobody writes", [&] { ::mkfifo(record.c_str(), 0644); }, evidence + "read " + record + ": not a regular file"},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", record); }, evidence + "read " + record + ": not a regular file"},
      {"two MiB of brackets", [&] { test::writeBytes(record, std::string(2u << 20, '[')); },
       evidence + "read " + record + ": file is larger than the limit of 1048576 bytes"},
      {"nesting past the limit", [&] { test::writeBytes(record, std::string(5000, '[')); },
       evidence + "parse " + record + ": nested deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    // Removes the item planted by the previous case; for the symlink this deletes the link and not
    // the device. On the first pass there is nothing to remove, which is no error.
    fs::remove(record);
    c.plant();
    before_ = test::entriesOf(folder_);
    EXPECT_EQ(prepareError(exportArgs()), c.message) << c.what;
    EXPECT_TRUE(added().empty()) << c.what;
    EXPECT_EQ(access_.open, 0);
  }
}

TEST_F(MediaExportTest, OutputsMustBeAbsoluteMp4Paths) {
  // The first two are relative and fail the absolute-path rule, even "export.mp4" with its right
  // ending; the third is absolute but ends in .mov.
  for (const std::string& out : {std::string("export.mp4"), std::string("9:16"), folder_ + "/export.mov"}) {
    std::string message = prepareError(exportArgs(image_, tone_, out));
    EXPECT_TRUE(message.starts_with("the output path must be absolute") || message.starts_with("a video export must end in .mp4"))
        << out << ": " << message;
    EXPECT_FALSE(fs::exists(out)) << out;
  }
  EXPECT_TRUE(added().empty());
}

TEST_F(MediaExportTest, AStoppedArchiveLeavesNoStagingFolder) {
  std::stop_source stop;
  // Stopped before preparing starts, so the archive copy meets the request at once and the outcome
  // does not depend on timing.
  stop.request_stop();
  auto prepared = prepareMediaExport(exportArgs(), access_, stop.get_token());
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().message, "export evidence failed; destination unchanged: copy cancelled");
  EXPECT_TRUE(added().empty());
  EXPECT_EQ(access_.open, 0);
}

TEST_F(MediaExportTest, AnExportFromTheGeneratedStoreIsMarkedAsAiOrigin) {
  // A separate folder, so the generated image and its record stay out of added() and reach the
  // export only as an input.
  test::TempDir store;
  std::string generated = writeGeneratedOutputAt(store.str(), kGenAiPrefix, "imagen_1_0.png", readFile(image_).value()).value();
  ASSERT_EQ(runExport(exportArgs(generated, tone_, output_)), "");
  auto record = parseReceipt(readFile(recordFileOf(output_)).value(), "r").value();
  EXPECT_EQ(record.ai_origin, kAiSourceOrigin);
  // The input's own record is archived beside its copy byte for byte, so the earlier provenance
  // can still be read from the export.
  EXPECT_EQ(readFile(sidecarOf(output_) + "/source-1.png.provenance.json").value(), readFile(recordFileOf(generated)).value());
}

// A runner killed at any moment, from preparing through publishing, leaves the
// destination absent or complete; besides staging folders nothing but the published
// items may appear.
TEST_F(MediaExportTest, AKilledRunnerNeverLeavesAHalfWrittenDestination) {
  for (int delayMs : {0, 5, 20, 60, 120, 250, 400, 700}) {
    // An earlier round may have finished and published, and its files would make this round's
    // prepare refuse the destination.
    for (const char* suffix : {"", ".provenance", ".provenance.json"}) fs::remove_all(output_ + suffix);
    // Parent and child both call setpgid, so the group exists before the kill whichever runs
    // first, and ffmpeg, started later, inherits it. The child leaves through _exit so that it
    // does not run the parent's test teardown or destructors.
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::_exit(runExport(exportArgs()).empty() ? 0 : 1);
    }
    ::setpgid(pid, pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(-pid, SIGKILL);  // the runner and its ffmpeg alike
    int status = 0;
    ::waitpid(pid, &status, 0);

    for (const auto& name : added()) {
      bool staging = name.starts_with(".kadrilux-export-");
      bool published = name.starts_with("export 1.mp4");
      EXPECT_TRUE(staging || published) << name;
    }
    // Once the video is visible its record must be there as well and match it; a missing record
    // fails at value().
    if (fs::exists(output_)) {
      auto record = parseReceipt(readFile(recordFileOf(output_)).value(), "r").value();
      EXPECT_EQ(record.output_sha256, test::sha256sum(output_)) << "killed after " << delayMs << " ms";
    }
    // SIGKILL lets no destructor run, so staging can remain and is removed by hand before the next
    // round.
    for (const auto& name : added()) {
      if (name.starts_with(".kadrilux-export-")) fs::remove_all(folder_ + "/" + name);
    }
  }
}

// What a killed run left is swept at the next start; nothing else is: not a live export
// (ours, or another instance's that started earlier), not what is newer than this run,
// not what merely looks similar, not another user's.
TEST_F(MediaExportTest, StartUpSweepRemovesOnlyDeadRunsStaging) {
  using namespace std::chrono_literals;
  auto startedAt = std::chrono::system_clock::now();
  // Sets the modification time one hour back, well before startedAt. It has to follow the filling
  // of a folder, because adding entries renews the folder's time.
  auto age = [&](const std::string& path) {
    auto past = fs::file_time_type::clock::now() - 1h;
    fs::last_write_time(path, past);
  };
  auto dir = [&](const std::string& name) {
    std::string path = folder_ + "/" + name;
    fs::create_directories(path + "/export 1.mp4.provenance");
    test::writeBytes(path + "/export 1.mp4", "partial video");
    age(path);
    return path;
  };
  std::string dead = dir(".kadrilux-export-4242");
  // Each decoy breaks one condition: letters after the digits here, no leading dot next, then a
  // plain file in place of a folder.
  std::string lookalike = dir(".kadrilux-export-12ab");
  std::string unprefixed = dir("kadrilux-export-77");
  std::string file = folder_ + "/.kadrilux-export-99";
  test::writeBytes(file, "a file, not a folder");
  age(file);
  std::string foreign = dir(".kadrilux-export-31337");
  // Without the right to change owners this folder would be an ordinary dead one and be swept, so
  // it is deleted and its check skipped.
  bool canChown = ::chown(foreign.c_str(), 65534, 65534) == 0;
  if (!canChown) fs::remove_all(foreign);  // only root can make one
  std::string fresh = folder_ + "/.kadrilux-export-5";
  fs::create_directories(fresh);  // made after this run started

  RecordingAccess access;
  auto live = prepareMediaExport(exportArgs(), access);
  ASSERT_TRUE(live) << live.error().message;
  // Ageing the live staging removes the protection of being new, so it can survive only because
  // the export is still open.
  age(live->staging());

  // A folder that does not exist adds nothing to the result and does not stop the sweep of the
  // others.
  auto removed = removeStaleStaging({folder_, dir_.str("missing folder")}, startedAt);
  EXPECT_EQ(removed, std::vector<std::string>{dead});
  EXPECT_FALSE(fs::exists(dead));
  for (const auto& kept : {lookalike, unprefixed, file, fresh, live->staging()}) EXPECT_TRUE(fs::exists(kept)) << kept;
  if (canChown) {
    EXPECT_TRUE(fs::exists(foreign));
  }
  live->close();
  EXPECT_EQ(removeStaleStaging({folder_}, startedAt), std::vector<std::string>{}) << "closed, it is gone already";
}

}  // namespace
}  // namespace kx::provenance
