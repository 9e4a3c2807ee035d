// The real kadrilux-render on the real ffmpeg, started without a display: the example
// jobs, parallel jobs with a broken one, SIGINT in the middle of a render, and bad usage.

#include <gtest/gtest.h>

#include <set>

#include "core/files.h"
#include "render/cli_run.h"
#include "services/provenance/programs.h"
#include "services/provenance/receipt.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::Cli;
using test::TempDir;

// Parses without exceptions: text that is not JSON gives a discarded value, which expectPublished
// checks before reading the stream. The exit code of ffprobe is not looked at, so a failed probe
// has to show in the parsed result.
Json probeVideo(const std::string& path) {
  std::string out;
  test::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height", "-of", "json", path},
                   &out);
  return Json::parse(out, nullptr, false);
}

// The published video with a record naming its exact bytes, and nothing half-made beside it.
void expectPublished(const std::string& video) {
  SCOPED_TRACE(video);
  ASSERT_TRUE(fs::is_regular_file(video));
  // A record that can't be read reaches the parser as empty text, so the failure is reported
  // through the parser's result and not by an exception.
  auto record = provenance::parseReceipt(readFile(provenance::recordFileOf(video)).value_or(""), video);
  ASSERT_TRUE(record) << record.error().message;
  // The hash is taken from the file as it now lies in the folder, so a byte changed after the
  // record was written makes this fail.
  EXPECT_EQ(record->output_sha256, test::sha256sum(video));
  EXPECT_FALSE(record->sources.empty());
  EXPECT_TRUE(fs::is_directory(provenance::sidecarOf(video)));
  Json info = probeVideo(video);
  ASSERT_FALSE(info.is_discarded());
  EXPECT_EQ(info["streams"][0]["codec_name"], "h264");
}

// Returns the names and not just a yes or no, so a failed comparison with the empty set prints
// what was left. The folder must exist, as its entries are listed.
std::set<std::string> stagingLeft(const fs::path& folder) {
  std::set<std::string> left;
  for (const auto& name : test::entriesOf(folder)) {
    if (name.starts_with(".kadrilux-export-")) left.insert(name);
  }
  return left;
}

TEST(RenderCli, EveryExampleJobRendersWithoutADisplay) {
  TempDir dir;
  test::copyExamples(dir.path());
  Cli cli(dir);
  std::vector<std::string> args;
  for (const char* job : {"text-overlay", "animated-caption", "slideshow", "waveform", "image-audio", "replace-audio"}) {
    args.push_back(dir.str(std::string(job) + ".json"));
  }
  // No --json is given, yet the lines of standard output are expected to be JSON objects below.
  args.insert(args.end(), {"--out", dir.str("out"), "--jobs", "2"});
  auto run = cli.run(args);
  ASSERT_EQ(run.exit, 0) << run.err;

  std::map<std::string, std::string> done;  // job file to output
  for (const auto& event : run.events()) {
    ASSERT_TRUE(event.is_object()) << run.out;
    // Keyed by the job path as it was given on the command line, so two events for one job would
    // count once and six entries mean six different jobs finished.
    if (event["event"] == "done") done[event["job"]] = event["output"];
  }
  ASSERT_EQ(done.size(), 6u) << run.out;
  for (const char* job : {"text-overlay", "animated-caption", "slideshow", "waveform", "image-audio", "replace-audio"}) {
    std::string expected = dir.str("out/" + std::string(job) + ".mp4");
    EXPECT_EQ(done[dir.str(std::string(job) + ".json")], expected);
    expectPublished(expected);
  }
  EXPECT_EQ(stagingLeft(dir.str("out")), std::set<std::string>{});
  // The template's own size, read from the request, not a default.
  EXPECT_EQ(probeVideo(dir.str("out/waveform.mp4"))["streams"][0]["height"], 640);
}

TEST(RenderCli, ABrokenJobFailsAloneAndIsNamed) {
  TempDir dir;
  test::copyExamples(dir.path());
  // One example serves as the pattern for all the jobs here; the loop changes only its output name
  // and text.
  Json job = Json::parse(readFile(dir.str("text-overlay.json")).value());
  std::vector<std::string> jobs;
  for (int i = 0; i < 3; ++i) {
    job["request"]["outputName"] = "overlay-" + std::to_string(i) + ".mp4";
    job["request"]["props"]["text"] = "job " + std::to_string(i);
    jobs.push_back(dir.str("overlay-" + std::to_string(i) + ".json"));
    ASSERT_TRUE(replaceFileAtomic(jobs.back(), job.dump(), 0644));
  }
  // The broken job is the last good one with a new output name and a picture that does not exist,
  // so the missing picture is the only reason it can fail.
  job["request"]["outputName"] = "broken.mp4";
  job["request"]["assets"]["imagePath"] = "media/no-such-picture.png";
  std::string broken = dir.str("broken.json");
  ASSERT_TRUE(replaceFileAtomic(broken, job.dump(), 0644));
  // Goes in second place, giving overlay-0, broken, overlay-1, overlay-2, so good jobs stand both
  // before and after the failure.
  jobs.insert(jobs.begin() + 1, broken);

  Cli cli(dir);
  jobs.insert(jobs.end(), {"--jobs", "2", "--out", dir.str("out")});
  auto run = cli.run(jobs);
  // A failed job gives 1, even though three of the four succeeded; 2 is kept for bad usage, as
  // tested below.
  EXPECT_EQ(run.exit, 1) << run.err;
  for (int i = 0; i < 3; ++i) expectPublished(dir.str("out/overlay-" + std::to_string(i) + ".mp4"));
  EXPECT_FALSE(fs::exists(dir.str("out/broken.mp4")));
  EXPECT_EQ(stagingLeft(dir.str("out")), std::set<std::string>{});
  EXPECT_NE(run.err.find("1 of 4 job(s) failed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(broken + ": asset \"imagePath\" must be a readable regular file"), std::string::npos)
      << run.err;
  // Counted as well as compared, because the comparison inside the loop would also pass if no
  // failed event were sent.
  size_t failedEvents = 0;
  for (const auto& event : run.events()) {
    if (event["event"] == "failed") {
      ++failedEvents;
      EXPECT_EQ(event["job"], broken);
    }
  }
  EXPECT_EQ(failedEvents, 1u);
}

TEST(RenderCli, SigintCancelsTheRenderLeavingNoOutputAndNoFFmpeg) {
  TempDir dir;
  test::copyExamples(dir.path());
  Json job = Json::parse(readFile(dir.str("text-overlay.json")).value());
  // Long enough that the signal lands while ffmpeg encodes.
  job["request"]["width"] = 1080, job["request"]["height"] = 1920, job["request"]["durationInFrames"] = 3000;
  job["request"]["quality"] = "high";
  ASSERT_TRUE(replaceFileAtomic(dir.str("long.json"), job.dump(), 0644));
  std::string out = dir.str("out");

  Cli cli(dir);
  // Uses start and not run, which would wait for the program to end before a signal could be sent.
  pid_t pid = cli.start({dir.str("long.json"), "--out", out, "--json"});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (cli.outSoFar().find("\"event\":\"progress\"") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The loop above ends on progress or on its 60 s deadline; reading the output again tells the
  // two apart.
  ASSERT_NE(cli.outSoFar().find("\"event\":\"progress\""), std::string::npos) << "the render never reported progress";
  // Proves that an ffmpeg works on this folder at this moment. Without it, the empty list expected
  // at the end would say nothing about the cancelling.
  ASSERT_FALSE(test::ffmpegMentioning(out).empty()) << "no ffmpeg was rendering when the signal was sent";
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  auto run = cli.finish(pid, std::chrono::seconds(60));

  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_NE(run.err.find("interrupted: cancelling every running job"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(dir.str("long.json") + ": "), std::string::npos) << run.err;
  // Only size, length and quality were changed in the copied job, so the file to look for is
  // text-overlay.mp4 and not long.mp4.
  EXPECT_FALSE(fs::exists(out + "/text-overlay.mp4"));
  EXPECT_FALSE(fs::exists(provenance::recordFileOf(out + "/text-overlay.mp4")));
  // The staging folder sits in the output folder, so a cancelled job has to clear it away as well
  // as stop its ffmpeg.
  EXPECT_EQ(stagingLeft(out), std::set<std::string>{});
  EXPECT_EQ(test::ffmpegMentioning(out), std::vector<pid_t>{});
}

TEST(RenderCli, BadUsageExitsTwoWithTheUsage) {
  TempDir dir;
  Cli cli(dir);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The messages are searched for as parts of standard error, so a row may give just the start of
  // one, as the row with "two" does.
  for (const auto& c : std::vector<Case>{
           {{}, "no job file given"},
           {{"job.json", "--jobs", "0"}, "--jobs needs a whole number of at least 1, not \"0\""},
           {{"job.json", "--jobs", "two"}, "--jobs needs a whole number"},
           {{"job.json", "--jobs"}, "--jobs needs a value"},
           {{"job.json", "--out"}, "--out needs a value"},
           {{"job.json", "--frobnicate"}, "unknown option \"--frobnicate\""},
       }) {
    auto run = cli.run(c.args);
    // No job.json is ever written here. A missing job file would give exit 1, as the last test
    // shows, so 2 means the options were judged first.
    EXPECT_EQ(run.exit, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: kadrilux-render JOB.json"), std::string::npos) << run.err;
    // The complaint and the usage go to standard error alone, so a program reading events from
    // standard output never meets them.
    EXPECT_EQ(run.out, "");
  }
}

// A job file that is not one fails as a job (exit 1, named), not as usage.
TEST(RenderCli, AnUnreadableJobFileIsAFailedJob) {
  TempDir dir;
  ASSERT_TRUE(replaceFileAtomic(dir.str("bad.json"), "{\"kind\": \"sculpture\"}", 0644));
  Cli cli(dir);
  // One file is valid JSON of an unknown kind and the other does not exist. Both must be named, so
  // the first failure may not end the run.
  auto run = cli.run({dir.str("bad.json"), dir.str("missing.json"), "--json"});
  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.err.find(dir.str("bad.json") + ": unknown kind \"sculpture\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(dir.str("missing.json") + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("2 of 2 job(s) failed"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kx
