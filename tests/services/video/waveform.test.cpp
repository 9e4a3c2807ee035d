#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <thread>

#include "core/shutdown.h"
#include "services/video/fixture.h"
#include "services/video/waveform.h"

namespace kx {
namespace {

std::string bytesOf(std::initializer_list<int16_t> samples) {
  std::string bytes;
  for (int16_t s : samples) {
    bytes += static_cast<char>(static_cast<uint16_t>(s) & 0xff);
    bytes += static_cast<char>(static_cast<uint16_t>(s) >> 8);
  }
  return bytes;
}

std::vector<double> peaksOf(std::string_view bytes, int count) {
  PeakReducer reducer;
  reducer.append(bytes);
  return reducer.peaks(count);
}

TEST(WaveformPeaks, BucketArithmetic) {
  EXPECT_EQ(peaksOf("", 0).size(), 800u);
  EXPECT_EQ(peaksOf("", -3).size(), 800u);
  EXPECT_EQ(peaksOf(bytesOf({0, 0, 0, 0}), 3), std::vector<double>(3, 0.0)) << "silence: zeros, no division";
  EXPECT_EQ(peaksOf(std::string(1, '\x7f'), 4), std::vector<double>(4, 0.0)) << "one byte is no sample";

  // One sample: n < count, so every bucket but the last is empty.
  auto one = peaksOf(bytesOf({-1200}), 800);
  ASSERT_EQ(one.size(), 800u);
  EXPECT_EQ(std::count(one.begin(), one.end(), 0.0), 799);
  EXPECT_EQ(one.back(), 1.0);

  // Five samples in two buckets: r = 2.5, buckets [0,2) and [2,5); -32768 is the loudest.
  EXPECT_EQ(peaksOf(bytesOf({100, -200, 50, -32768, 3}), 2), (std::vector<double>{200.0 / 32768, 1.0}));
  // A trailing odd byte is ignored.
  EXPECT_EQ(peaksOf(bytesOf({10, 20}) + "\x01", 2), (std::vector<double>{0.5, 1.0}));
}

// The decode arrives in chunks of any length, a sample's two bytes sometimes in two of
// them; once more samples have come than the reducer keeps, neighbouring ones merge, and a
// bucket's edges round out to the merged blocks.
TEST(WaveformPeaks, StreamedInPiecesAndReducedInBlocks) {
  std::string ramp;
  for (int i = 0; i < 70'000; ++i) ramp += bytesOf({static_cast<int16_t>(i % 30000)});
  struct Case {
    size_t piece, maxBlocks;
    int count;
    std::vector<double> peaks;
  };
  const double top = 29999;
  for (const auto& c : std::vector<Case>{
           // 70,000 samples fit: every sample counts, exactly as one whole buffer would.
           {9'999, 1 << 17, 7, {9999 / top, 19999 / top, 1.0, 9999 / top, 19999 / top, 1.0, 9999 / top}},
           {1, 1 << 17, 7, {9999 / top, 19999 / top, 1.0, 9999 / top, 19999 / top, 1.0, 9999 / top}},
           // At most 40,000 blocks: pairs merge once, a bucket of 10,000 samples is 5,000 blocks
           // and its edges fall on block edges, so nothing changes.
           {4'097, 40'000, 7, {9999 / top, 19999 / top, 1.0, 9999 / top, 19999 / top, 1.0, 9999 / top}},
           // At most 4,096 blocks: five merges make blocks of 32 samples, and a bucket's edge
           // block reaches up to 31 samples into its neighbour: bucket 0 ends in [9984, 10016),
           // whose loudest is 10015, and bucket 3 starts in [29984, 30016), which holds the top.
           {3, 4'096, 7, {10015 / top, 19999 / top, 1.0, 1.0, 20015 / top, 1.0, 9999 / top}},
       }) {
    SCOPED_TRACE(testing::Message() << "pieces of " << c.piece << ", " << c.maxBlocks << " blocks");
    PeakReducer reducer(c.maxBlocks);
    for (size_t at = 0; at < ramp.size(); at += c.piece) reducer.append(std::string_view(ramp).substr(at, c.piece));
    EXPECT_EQ(reducer.samples(), 70'000);
    EXPECT_EQ(reducer.peaks(c.count), c.peaks);
  }
}

class WaveformTest : public ::testing::Test {
 protected:
  test::VideoFixture fx;
};

std::string decodeMono8k(const std::string& path) {
  std::string raw;
  test::runProgram({"ffmpeg", "-v", "quiet", "-i", path, "-ac", "1", "-f", "s16le", "-ar", "8000", "pipe:1"}, &raw);
  return raw;
}

// Reference peaks from ffmpeg's decode of the same file, computed here sample by sample.
std::vector<double> referencePeaks(const std::string& path, int count) {
  std::string raw = decodeMono8k(path);
  std::vector<int> samples;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8)));
  }
  std::vector<double> peaks(static_cast<size_t>(count));
  double n = static_cast<double>(samples.size());
  for (int b = 0; b < count; ++b) {
    size_t from = static_cast<size_t>(b * (n / count)), to = std::min(samples.size(), static_cast<size_t>((b + 1) * (n / count)));
    for (size_t j = from; j < to; ++j) peaks[static_cast<size_t>(b)] = std::max(peaks[static_cast<size_t>(b)], std::abs(samples[j] / 32768.0));
  }
  double top = *std::max_element(peaks.begin(), peaks.end());
  for (double& p : peaks) p /= top;
  return peaks;
}

TEST_F(WaveformTest, ToneMatchesReferenceAndSilenceGivesZeros) {
  // A tone whose loudness rises over 4 s, so the peaks climb towards the last bucket.
  std::string tone = fx.root.str("rising tone.wav");
  test::ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=300:duration=4", "-af", "volume='t/4':eval=frame", tone});
  auto peaks = fx.service->GenerateWaveformData(tone, 50);
  ASSERT_TRUE(peaks) << peaks.error().message;
  auto reference = referencePeaks(tone, 50);
  ASSERT_EQ(peaks->size(), reference.size());
  for (size_t i = 0; i < reference.size(); ++i) EXPECT_NEAR((*peaks)[i], reference[i], 1e-12) << "bucket " << i;
  EXPECT_EQ(*std::max_element(peaks->begin(), peaks->end()), 1.0);
  EXPECT_LT((*peaks)[5], (*peaks)[45]) << "the tone gets louder";

  // Silence and a video without sound draw a flat line: a silent clip still takes a new
  // sound in Replace Audio.
  std::string silence = fx.root.str("silence.wav");
  test::ffmpegMake({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "2", silence});
  std::string mute = fx.root.str("mute.mp4");
  test::ffmpegMake({"-f", "lavfi", "-i", "testsrc=s=64x64:d=1", "-pix_fmt", "yuv420p", mute});
  for (const auto& path : {silence, mute}) {
    auto zeros = fx.service->GenerateVideoWaveformData(path, 0);
    ASSERT_TRUE(zeros) << path << ": " << zeros.error().message;
    EXPECT_EQ(*zeros, std::vector<double>(800, 0.0)) << path;
  }
}

// What ffmpeg cannot read is an error, never a flat line that passes for silence.
TEST_F(WaveformTest, WhatDoesNotDecodeIsAnError) {
  std::string notMedia = fx.root.str("notes.mp3");
  std::ofstream(notMedia) << "just text";
  std::string empty = fx.root.str("empty.wav");
  std::ofstream{empty};
  for (const auto& path : {notMedia, empty, fx.root.str("missing.wav")}) {
    auto refused = fx.service->GenerateWaveformData(path, 100);
    ASSERT_FALSE(refused) << path;
    EXPECT_FALSE(refused.error().message.empty()) << path;
  }
}

// A decode the process's shutdown kills mid-way (as it kills one that runs out of time)
// gives no peaks of the part it read. The shutdown is for good, so it runs in a process of
// its own.
TEST_F(WaveformTest, ADecodeKilledMidWayIsAnError) {
  // An hour of silence: 600 KB to make, seconds to decode.
  std::string hour = fx.root.str("hour of silence.flac");
  test::ffmpegMake({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "3600", hour});
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto peaks = std::async(std::launch::async, [&] { return fx.service->GenerateWaveformData(hour, 100); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shutdown::begin();
        auto result = peaks.get();
        std::fprintf(stderr, "%s\n", result ? "peaks" : result.error().message.c_str());
        std::_Exit(result ? 1 : 0);
      },
      testing::ExitedWithCode(0), "cancelled");
}

}  // namespace
}  // namespace kx
