/*
 * Checks that runAndPublish publishes after a successful child process and leaves the folder
 * untouched after a failed or cancelled one. A shell script takes the place of ffmpeg, so each
 * test decides what is written, printed and returned. The path is prepare, build a job from the
 * staged arguments, run and publish, then close; folder listings come after close because staging
 * lives in the same folder until then.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>

#include "core/job_slot.h"
#include "services/provenance/export.h"
#include "services/provenance/programs.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx::provenance {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Leases are this desktop's no-op; the staging is what is under test.
class NoLeases : public fileaccess::MediaAccess {
 public:
  Result<fileaccess::Release> Acquire(const std::vector<std::string>&) override { return fileaccess::Release([] {}); }
};

// The stand-in for ffmpeg: /bin/sh running `script` with the staged list as $1...; the
// script finds its output as the last argument in "$out".
ChildJob stagedShellJob(const std::string& script, const Args& staged) {
  // With `sh -c`, the word after the script becomes $0, so the extra "sh" keeps the first staged
  // argument at $1. The loop assigns each argument in turn and ends with the last one, the output
  // path, in `out`.
  return ChildJob{
      .argv = taggedCommandLine({"/bin/sh", "-c", "for a; do out=$a; done; " + script, "sh"}, staged),
      .startFailed = "start sh",
      .cancelled = "job cancelled",
      .failed = [](const std::string& status, const StderrTail& tail) {
        // Reports the last stderr line, or nothing after the colon if the tool printed none.
        return "tool failed: " + status + ": " + (tail.lines().empty() ? "" : tail.lines().back());
      },
  };
}

class RunAndPublish : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.folder("exports");
    input = folder + "/take one.txt";
    output = folder + "/out.mp4";
    test::writeBytes(input, "the input");
  }

  Result<MediaExport> prepare() { return prepareMediaExport({"-i", input, "-y", output}, access); }

  test::TempDir dir;
  NoLeases access;
  std::string folder, input, output;
};

TEST_F(RunAndPublish, ASucceededRunPublishesTheOutputWithItsRecord) {
  auto exported = prepare();
  ASSERT_TRUE(exported) << exported.error().message;
  // The output holds the command line the tool was given, one argument a line.
  auto published = runAndPublish(*exported, stagedShellJob("printf '%s\\n' \"$@\" > \"$out\"", exported->args()));
  ASSERT_TRUE(published) << published.error().message;
  exported->close();

  EXPECT_EQ(test::entriesOf(folder),
            (std::set<std::string>{"take one.txt", "out.mp4", "out.mp4.provenance", "out.mp4.provenance.json"}));
  std::vector<std::string> argv;
  std::istringstream lines(test::readAll(output));
  for (std::string line; std::getline(lines, line);) argv.push_back(line);
  // Four staged arguments (-i, the copy, -y, the output) plus the four that taggedCommandLine puts
  // before the output make eight.
  ASSERT_EQ(argv.size(), 8u);
  EXPECT_EQ(argv[0], "-i");
  EXPECT_NE(argv[1], input) << "the tool reads the archived copy";
  // The copy keeps its file name when it moves from staging to the published sidecar, so the name
  // seen by the tool finds it there.
  EXPECT_EQ(test::readAll(sidecarOf(output) + "/" + fs::path(argv[1]).filename().string()), "the input")
      << "the copy it read is published beside the output";
  EXPECT_EQ((std::vector<std::string>(argv.begin() + 2, argv.end() - 1)),
            (std::vector<std::string>{"-y", "-movflags", "+use_metadata_tags", "-metadata", std::string(kProvenanceTag)}));
  EXPECT_EQ(fs::path(argv.back()).filename(), "out.mp4");
  EXPECT_NE(argv.back(), output) << "the tool wrote the staged output";
}

TEST_F(RunAndPublish, AFailedRunPublishesNothing) {
  auto exported = prepare();
  ASSERT_TRUE(exported) << exported.error().message;
  // Half an output exists when the tool fails, so the test shows that the exit status decides and
  // not the presence of a file.
  auto published = runAndPublish(
      *exported, stagedShellJob("echo half > \"$out\"; echo 'Error: disk on fire' >&2; exit 1", exported->args()));
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().message, "tool failed: exit status 1: Error: disk on fire");
  EXPECT_FALSE(fs::exists(output));
  exported->close();
  EXPECT_EQ(test::entriesOf(folder), std::set<std::string>{"take one.txt"}) << "no output, record or staging";
}

TEST_F(RunAndPublish, ACancelledRunPublishesNothing) {
  auto exported = prepare();
  ASSERT_TRUE(exported) << exported.error().message;
  JobSlot slot({.busy = "busy", .closing = "closing"});
  auto claim = slot.claim();
  ASSERT_TRUE(claim);
  // The output is written before "started" is printed, so the cancel meets a run with partial
  // output. `exec` turns the shell itself into sleep, leaving no separate child behind it.
  ChildJob job = stagedShellJob("echo half > \"$out\"; echo started >&2; exec sleep 60", exported->args());
  // This token links the slot to the job: slot.cancel() below reaches the child through it.
  job.stop = claim->token();
  std::promise<void> started;
  // The script prints a single line; a second one would call set_value again, which throws.
  job.onLine = [&](std::string_view) { started.set_value(); };
  // The task borrows the export and the job by reference. Its future is declared after both, and a
  // future from std::async waits in its destructor, so they outlive the task even on an early
  // return.
  auto running = std::async(std::launch::async, [&] { return runAndPublish(*exported, job); });
  ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
  slot.cancel();
  // The script would sleep for 60 seconds, so finishing within 10 means the cancel ended it.
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  auto published = running.get();
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().message, "job cancelled");
  EXPECT_FALSE(fs::exists(output));
  exported->close();
  EXPECT_EQ(test::entriesOf(folder), std::set<std::string>{"take one.txt"});
}

}  // namespace
}  // namespace kx::provenance
