// Subtitle files: what is written, and that ffmpeg reads it back with the words' times.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "captions/fixture.h"
#include "core/files.h"
#include "services/captions/subtitles.h"

namespace kx::test {
namespace {

using captions::TimedWord;
using ::testing::HasSubstr;

// The gaps inside the first four words are 0.15 s, then 1.4 s pass before "jumps". "<over>" needs
// escaping in VTT, and the last end, 3725.123, is 01:02:05.123, so the hours field is used too.
const std::vector<TimedWord> kWords = {{"the", 0.5, 0.72},   {"quick", 0.87, 1.3}, {"brown", 1.45, 1.9},
                                       {"fox", 2.05, 2.6},   {"jumps", 4.0, 4.5},  {"<over>", 4.6, 5.1},
                                       {"the", 5.2, 5.4},    {"lazy", 5.5, 6.0},   {"dog", 6.1, 6.5},
                                       {"today", 6.6, 7.25}, {"and", 7.3, 7.4},    {"more", 7.5, 3725.123}};

TEST(CaptionsSubtitles, CuesBreakAtPausesAndLength) {
  auto cues = captions::subtitleCues(kWords);
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0].text, "the quick brown fox");  // then a pause of 1.4 s
  EXPECT_EQ(cues[0].start, 0.5);
  EXPECT_EQ(cues[0].end, 2.6);
  // Only 0.1 s separates "and" from "more", less than the gaps kept inside the first cue, so this
  // break doesn't come from a pause.
  EXPECT_EQ(cues[1].text, "jumps <over> the lazy dog today and");  // seven words
  EXPECT_EQ(cues[2].text, "more");
}

TEST(CaptionsSubtitles, SrtAndVttText) {
  // Nearly a minute lies between the two words, so each gets its own cue. 3723.0005 s is 1 h 2 min
  // 3 s and half a millisecond, which is expected to round up to 001.
  std::vector<TimedWord> words = {{"a&b", 1.0, 1.5}, {"<i>", 61.25, 3723.0005}};
  EXPECT_EQ(*captions::subtitleText(words, "srt"),
            "1\n00:00:01,000 --> 00:00:01,500\na&b\n\n2\n00:01:01,250 --> 01:02:03,001\n<i>\n\n");
  // VTT differs in three ways: a header instead of cue numbers, a dot before the milliseconds, and
  // & and < escaped because they begin entities and tags there.
  EXPECT_EQ(*captions::subtitleText(words, "vtt"),
            "WEBVTT\n\n00:00:01.000 --> 00:00:01.500\na&amp;b\n\n00:01:01.250 --> 01:02:03.001\n&lt;i&gt;\n\n");
  EXPECT_THAT(captions::subtitleText(words, "ass").error().message, HasSubstr("unknown subtitle format \"ass\""));
}

// Each subtitle as ffmpeg reads it: start and end in seconds.
std::vector<std::pair<double, double>> readBack(const std::string& path) {
  std::string out;
  // A function that returns a value can't use ASSERT, so a failed ffprobe is recorded here and the
  // caller's check on the number of cues stops the test.
  EXPECT_EQ(runProgram({"ffprobe", "-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of", "csv=p=0",
                        path},
                       &out),
            0);
  std::vector<std::pair<double, double>> cues;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // With p=0 a line holds just the two numbers. atof stops at the comma, so the first call reads
    // the start and the second the length after it: 0.5 and 2.1 give a cue from 0.5 to 2.6.
    double start = std::atof(line.c_str()), length = std::atof(line.c_str() + line.find(',') + 1);
    cues.emplace_back(start, start + length);
  }
  return cues;
}

TEST(CaptionsSubtitles, FilesFfmpegAcceptsWithTheWordsTimes) {
  CaptionFixture f;
  auto expected = captions::subtitleCues(kWords);
  for (std::string format : {"srt", "vtt"}) {
    std::string path = f.dir().str("out." + format);
    // Goes through the call by name, so the words also make the trip through JSON before they are
    // written.
    auto written = f.call("ExportSubtitles", {kWords, path, format});
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(*written, path);
    // Decoded and encoded again: the null muxer of ffmpeg 5 takes no subtitle stream by
    // itself ("Output file #0 does not contain any stream").
    EXPECT_EQ(runProgram({"ffmpeg", "-v", "error", "-i", path, "-c:s", "ass", "-f", "null", "-"}), 0) << format;
    auto cues = readBack(path);
    // Must stop the test on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(cues.size(), expected.size()) << format;
    for (size_t i = 0; i < cues.size(); ++i) {
      // The files store whole milliseconds, so a time may come back changed by rounding but by no
      // more than this.
      EXPECT_NEAR(cues[i].first, expected[i].start, 0.001) << format << " cue " << i;
      EXPECT_NEAR(cues[i].second, expected[i].end, 0.001) << format << " cue " << i;
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // st_mode also carries the file type; the mask leaves the permission bits alone.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
}

TEST(CaptionsSubtitles, ReplacesAFileWholeAndRefusesBadPaths) {
  CaptionFixture f;
  std::string path = f.dir().str("captions.srt");
  // Puts a file in place first, so that the exact comparison below shows nothing of "old" is left.
  ASSERT_TRUE(replaceFileAtomic(path, "old", 0644));
  ASSERT_TRUE(f.service().ExportSubtitles({{"new", 0.1, 0.4}}, path, "srt"));
  EXPECT_EQ(*readFile(path), "1\n00:00:00,100 --> 00:00:00,400\nnew\n\n");

  EXPECT_THAT(f.service().ExportSubtitles(kWords, f.dir().str("captions.txt"), "srt").error().message,
              HasSubstr("must end in .srt"));
  EXPECT_THAT(f.service().ExportSubtitles(kWords, f.dir().str("missing/captions.vtt"), "vtt").error().message,
              HasSubstr("write subtitles"));
  // The folder's name ends in .vtt, so it passes the check on the extension and is refused for
  // what it is.
  std::string folder = f.dir().folder("taken.vtt");
  EXPECT_THAT(f.service().ExportSubtitles(kWords, folder, "vtt").error().message, HasSubstr("not a regular file"));
  // Each word is valid by itself; the list is refused because the second starts at 1.0, before the
  // first at 2.0.
  EXPECT_THAT(f.service().ExportSubtitles({{"b", 2.0, 2.5}, {"a", 1.0, 1.5}}, path, "srt").error().message,
              HasSubstr("cannot write these captions"));
  EXPECT_EQ(f.service().ExportSubtitles(kWords, "", "srt").error().message, "missing subtitle path");
}

// Times that have no hours and minutes, and paths that would land wherever the process
// started, are refused before anything is written.
TEST(CaptionsSubtitles, RefusesTimesAndPathsThatCannotBeWritten) {
  // 1e300 is finite and in order, so only an upper limit on times catches it. 90000 s is 25 hours,
  // and it is refused as well, while the list above that ends after little more than an hour is
  // written.
  CaptionFixture f;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<TimedWord> words;
    std::string path, message;
  } cases[] = {
      {{{"far", 0.5, 1e300}}, f.dir().str("far.srt"), "cannot write these captions: word 1 (far) ends at "},
      {{{"endless", 0.5, inf}}, f.dir().str("inf.srt"), "cannot write these captions: word 1 (endless) has a time"},
      {{{"nan", std::nan(""), 1}}, f.dir().str("nan.srt"), "cannot write these captions: word 1 (nan) has times out of order"},
      {{{"late", 90000, 90001}}, f.dir().str("late.srt"), "cannot write these captions: word 1 (late) ends at "},
      {kWords, "captions.srt", "the output path must be absolute: \"captions.srt\""},
      {kWords, "s.vtt", "the output path must be absolute: \"s.vtt\""},
  };
  for (const auto& c : cases) {
    // The format follows the extension, so a mismatch between the two can't be the reason for the
    // refusal.
    auto written = f.service().ExportSubtitles(c.words, c.path, c.path.ends_with(".vtt") ? "vtt" : "srt");
    ASSERT_FALSE(written) << c.path;
    // Only the beginning is compared, as some messages go on with the offending time.
    EXPECT_THAT(written.error().message, ::testing::StartsWith(c.message));
    // For the relative paths this looks in the working directory, which is where a write would
    // have landed.
    EXPECT_FALSE(std::filesystem::exists(c.path)) << c.path;
  }
}

}  // namespace
}  // namespace kx::test
