// Parallel jobs share the cores: each encode of kadrilux-render gets "-threads" with its
// share when several jobs run at once, and a lone job's command stays the app's. The real
// program runs on the real ffmpeg, reached through a PATH entry that notes each command.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "core/files.h"
#include "render/cli_run.h"
#include "support/file_io.h"
#include "render/command_line.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::Cli;
using test::TempDir;

TEST(RenderEncoderThreads, TheCoresAreSharedOnlyAmongJobsThatRunTogether) {
  struct Case {
    std::vector<std::string> args;
    int cores;
    int threads;
  };
  for (const auto& c : std::vector<Case>{
           {{"a.json", "b.json", "--jobs", "2"}, 2, 1},
           {{"a.json", "b.json", "c.json", "d.json", "--jobs", "2"}, 8, 4},
           {{"a.json", "b.json", "c.json", "--jobs", "2"}, 3, 1},
           {{"a.json", "b.json", "c.json"}, 2, 1},           // default: one job per core
           {{"a.json", "b.json", "c.json", "--jobs", "8"}, 4, 1},  // three run at once
           {{"a.json", "b.json", "--jobs", "4"}, 16, 8},
           {{"a.json", "b.json", "--jobs", "1"}, 8, 0},  // one at a time: ffmpeg's own choice
           {{"a.json", "--jobs", "4"}, 8, 0},
           {{"a.json", "b.json"}, 1, 0},
       }) {
    auto options = render::parseCommandLine(c.args, c.cores);
    ASSERT_TRUE(options) << options.error().message;
    EXPECT_EQ(options->encoderThreads, c.threads) << fmt::format("{} on {} cores", fmt::join(c.args, " "), c.cores);
  }
}

// Every command the build's kadrilux-render gave ffmpeg, one argument per line.
class RecordedFFmpeg {
 public:
  explicit RecordedFFmpeg(const TempDir& dir) : bin_(dir.folder("bin")), calls_(dir.folder("calls")) {
    std::string real;
    std::istringstream path(std::getenv("PATH"));
    for (std::string folder; std::getline(path, folder, ':') && real.empty();) {
      if (!folder.empty() && ::access((folder + "/ffmpeg").c_str(), X_OK) == 0) real = folder + "/ffmpeg";
    }
    if (real.empty()) throw std::runtime_error("no ffmpeg on PATH");
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(mktemp '" + calls_ + "/call.XXXXXX')\"\nexec '" + real +
                         "' \"$@\"\n";
    if (!replaceFileAtomic(bin_ + "/ffmpeg", script, 0755)) throw std::runtime_error("cannot write the ffmpeg note-taker");
  }

  std::string pathValue() const { return "PATH=" + bin_ + ":" + std::getenv("PATH"); }

  // The encodes among them (the detection's listings are not).
  std::vector<std::vector<std::string>> encodes() const {
    std::vector<std::vector<std::string>> found;
    for (const auto& entry : fs::directory_iterator(calls_)) {
      std::vector<std::string> args;
      std::istringstream lines(test::readAll(entry.path()));
      for (std::string line; std::getline(lines, line);) args.push_back(line);
      if (std::find(args.begin(), args.end(), "+faststart") != args.end()) found.push_back(std::move(args));
    }
    return found;
  }

 private:
  std::string bin_, calls_;
};

std::vector<std::string> overlayJobs(const TempDir& dir, int count) {
  std::vector<std::string> jobs;
  for (int i = 0; i < count; ++i) {
    Json job = {{"kind", "template"},
                {"request",
                 {{"templateId", "TextOverlay"}, {"props", {{"text", fmt::format("job {}", i)}}}, {"assets", Json::object()},
                  {"outputName", fmt::format("overlay-{}.mp4", i)}, {"quality", "fast"}, {"width", 160},
                  {"height", 160}, {"fps", 30}, {"durationInFrames", 15}}}};
    jobs.push_back(dir.str(fmt::format("overlay-{}.json", i)));
    if (!replaceFileAtomic(jobs.back(), job.dump(), 0644)) throw std::runtime_error("cannot write " + jobs.back());
  }
  return jobs;
}

std::optional<std::string> threadsOf(const std::vector<std::string>& args) {
  auto at = std::find(args.begin(), args.end(), "-threads");
  if (at == args.end() || at + 1 == args.end()) return std::nullopt;
  return at[1];
}

TEST(RenderEncoderThreads, ParallelJobsPassTheirShareToFFmpegAndALoneJobPassesNone) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int jobs : {2, 1}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    RecordedFFmpeg ffmpeg(dir);
    Cli cli(dir, {ffmpeg.pathValue()});
    auto args = overlayJobs(dir, 2);
    args.insert(args.end(), {"--jobs", std::to_string(jobs), "--out", dir.str("out"), "--json"});
    auto run = cli.run(args);
    ASSERT_EQ(run.exit, 0) << run.err;

    auto encodes = ffmpeg.encodes();
    ASSERT_EQ(encodes.size(), 2u);
    for (const auto& encode : encodes) {
      if (jobs == 1) {
        EXPECT_EQ(threadsOf(encode), std::nullopt);
      } else {
        EXPECT_EQ(threadsOf(encode), std::to_string(std::max(1, cores / 2)));
        // An encoder option: among the output's options, after the inputs and the graph.
        auto threads = std::find(encode.begin(), encode.end(), "-threads");
        EXPECT_GT(threads, std::find(encode.begin(), encode.end(), "-filter_complex"));
      }
    }
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(fs::is_regular_file(dir.str(fmt::format("out/overlay-{}.mp4", i))));
  }
}

}  // namespace
}  // namespace kx
