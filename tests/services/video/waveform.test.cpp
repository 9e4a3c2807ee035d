#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

PcmBuffer pcm(std::string_view bytes) {
  PcmBuffer buffer;
  buffer.append(bytes);
  return buffer;
}

TEST(WaveformPeaks, BucketArithmetic) {
  EXPECT_EQ(waveformPeaks(pcm(""), 0).size(), 800u);
  EXPECT_EQ(waveformPeaks(pcm(""), -3).size(), 800u);
  EXPECT_EQ(waveformPeaks(pcm(bytesOf({0, 0, 0, 0})), 3), std::vector<double>(3, 0.0)) << "silence: zeros, no division";
  EXPECT_EQ(waveformPeaks(pcm(std::string(1, '\x7f')), 4), std::vector<double>(4, 0.0)) << "one byte is no sample";

  // One sample: n < count, so every bucket but the last is empty.
  auto one = waveformPeaks(pcm(bytesOf({-1200})), 800);
  ASSERT_EQ(one.size(), 800u);
  EXPECT_EQ(std::count(one.begin(), one.end(), 0.0), 799);
  EXPECT_EQ(one.back(), 1.0);

  // Five samples in two buckets: r = 2.5, buckets [0,2) and [2,5); -32768 is the loudest.
  EXPECT_EQ(waveformPeaks(pcm(bytesOf({100, -200, 50, -32768, 3})), 2), (std::vector<double>{200.0 / 32768, 1.0}));
  // A trailing odd byte is ignored.
  EXPECT_EQ(waveformPeaks(pcm(bytesOf({10, 20}) + "\x01"), 2), (std::vector<double>{0.5, 1.0}));

  // Samples written in uneven pieces across the buffer's blocks read back in order.
  std::string ramp;
  for (int i = 0; i < 700'000; ++i) ramp += bytesOf({static_cast<int16_t>(i % 30000)});
  PcmBuffer pieces;
  for (size_t at = 0; at < ramp.size(); at += 99'999) pieces.append(std::string_view(ramp).substr(at, 99'999));
  ASSERT_EQ(pieces.samples(), 700'000);
  for (int64_t j : {0, 524'287, 524'288, 524'289, 699'999}) EXPECT_EQ(pieces.sample(j), j % 30000) << j;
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

TEST_F(WaveformTest, ToneMatchesReferenceAndSilenceAndNonMediaGiveZeros) {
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

  std::string silence = fx.root.str("silence.wav");
  test::ffmpegMake({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "2", silence});
  std::string notMedia = fx.root.str("notes.mp3");
  std::ofstream(notMedia) << "just text";
  std::string empty = fx.root.str("empty.wav");
  std::ofstream{empty};
  for (const auto& path : {silence, notMedia, empty, fx.root.str("missing.wav")}) {
    auto zeros = fx.service->GenerateVideoWaveformData(path, 0);
    ASSERT_TRUE(zeros) << path << ": " << zeros.error().message;
    EXPECT_EQ(*zeros, std::vector<double>(800, 0.0)) << path;
  }
}

}  // namespace
}  // namespace kx
