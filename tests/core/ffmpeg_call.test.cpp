#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stop_token>
#include <string>

#include "core/ffmpeg_call.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

using namespace std::chrono_literals;

// How a caller takes ffmpeg's output: streamed as it comes (the waveform, the captions'
// sound), kept up to a bound (a probe, the preview frame, a listing), or written to a file
// (a thumbnail, the scrub strip).
enum class Taking { Streamed, Kept, File };

struct BadEnd {
  const char* name;
  // The input and whether the run gets a short deadline or a stop once output arrives.
  const char* input;
  bool deadline = false;
  bool stop = false;
  std::string message;  // the error's start
};

class FFmpegCallBadEnd : public ::testing::TestWithParam<Taking> {
 protected:
  FFmpegCall callFor(const BadEnd& end) {
    FFmpegCall call{.argv = {"ffmpeg", "-nostdin", "-v", "info", "-re", "-f", "lavfi", "-i", end.input},
                    .failed = "decode failed",
                    .cancelled = "decode cancelled",
                    .stop = stop_.get_token()};
    if (end.deadline) call.deadline = std::chrono::steady_clock::now() + 300ms;
    auto arrived = [this, stop = end.stop] {
      if (stop) stop_.request_stop();
    };
    switch (GetParam()) {
      case Taking::Streamed:
        append(call, {"-f", "s16le", "pipe:1"});
        call.onStdout = [=, this](std::string_view) { arrived(); };
        break;
      case Taking::Kept:
        append(call, {"-f", "s16le", "pipe:1"});
        call.maxOut = 1u << 20;
        call.onStderrLine = [=, this](std::string_view) { arrived(); };
        break;
      case Taking::File:
        append(call, {"-y", dir_.str("out.wav")});
        call.onStderrLine = [=, this](std::string_view) { arrived(); };
        break;
    }
    return call;
  }
  static void append(FFmpegCall& call, std::initializer_list<std::string> args) { call.argv.insert(call.argv.end(), args.begin(), args.end()); }

  std::stop_source stop_;
  test::TempDir dir_;
};

TEST_P(FFmpegCallBadEnd, IsAnErrorWhateverTheCallerTakes) {
  for (const BadEnd& end : {
           // ffmpeg's own words, not its status.
           BadEnd{"non-zero exit", "sine=f=440:d=1,volume=nonsense", false, false, "decode failed: "},
           // Output that arrived before the kill is no result.
           BadEnd{"deadline", "sine=f=440:d=3600", true, false, "decode failed: deadline exceeded"},
           BadEnd{"cancel", "sine=f=440:d=3600", false, true, "decode cancelled"},
       }) {
    SCOPED_TRACE(end.name);
    stop_ = std::stop_source();
    auto run = callFFmpeg(callFor(end));
    ASSERT_FALSE(run);
    EXPECT_TRUE(run.error().message.starts_with(end.message)) << run.error().message;
    EXPECT_EQ(run.error().code == ErrorCode::cancelled, end.name == std::string_view("cancel")) << end.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Taking, FFmpegCallBadEnd, ::testing::Values(Taking::Streamed, Taking::Kept, Taking::File));

TEST(FFmpegCall, AFailureQuotesTheTailNotTheWholeOutput) {
  // A minute of sound, each of its frames described on the error stream (some hundred
  // kilobytes), then a file that does not open.
  test::TempDir dir;
  ASSERT_TRUE(callFFmpeg(FFmpegCall{.argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=d=60", "-y", dir.str("good.wav")}}));
  std::ofstream(dir.str("bad.wav")) << "junk";
  std::ofstream(dir.str("list.ffconcat")) << "ffconcat version 1.0\nfile good.wav\nfile bad.wav\n";
  size_t written = 0;
  auto run = callFFmpeg(FFmpegCall{
      .argv = {"ffmpeg", "-nostdin", "-v", "info", "-xerror", "-f", "concat", "-safe", "0", "-i", dir.str("list.ffconcat"),
               "-af", "ashowinfo", "-f", "null", "-"},
      .failed = "decode failed",
      .onStderrLine = [&](std::string_view line) { written += line.size() + 1; },
  });
  ASSERT_FALSE(run);
  EXPECT_GT(written, 100'000u);
  EXPECT_LT(run.error().message.size(), 2'000u) << run.error().message;
  EXPECT_TRUE(run.error().message.starts_with("decode failed: ")) << run.error().message;
  EXPECT_NE(run.error().message.find("Impossible to open"), std::string::npos) << run.error().message;
}

TEST(FFmpegCall, TheDescriptionRunsStatusIsItsOwnOptOut) {
  FFmpegCall describe{.argv = {"ffmpeg", "-f", "lavfi", "-i", "sine=d=1"}, .failed = "describe failed"};
  auto refused = callFFmpeg(describe);
  ASSERT_FALSE(refused) << "ffmpeg with no output exits with an error";
  describe.anyExitStatus = true;
  auto described = callFFmpeg(describe);
  ASSERT_TRUE(described) << described.error().message;
  EXPECT_NE(described->tail.text().find("Stream #0:0"), std::string::npos) << described->tail.text();
  EXPECT_EQ(described->tail.text().find("ffmpeg version"), std::string::npos) << "-hide_banner is added";
}

TEST(FFmpegCall, AProgramThatCannotStartNamesWhatFailed) {
  auto run = callFFmpeg(FFmpegCall{.argv = {"/nonexistent/ffmpeg", "-version"}, .failed = "thumbnail extraction failed"});
  ASSERT_FALSE(run);
  EXPECT_TRUE(run.error().message.starts_with("thumbnail extraction failed: start /nonexistent/ffmpeg: "))
      << run.error().message;
}

}  // namespace
}  // namespace kx
