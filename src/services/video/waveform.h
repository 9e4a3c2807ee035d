#pragma once
// Waveform peaks from raw mono signed 16-bit little-endian samples, reduced while they
// stream in: memory stays bounded whatever the length of the sound.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kx {

// The loudest magnitude of each block of `width` samples, blocks of one sample while they
// fit in maxBlocks; once full, neighbouring blocks merge in pairs and the width doubles.
// A sound of up to maxBlocks samples (35 minutes at 8 kHz by default) keeps every sample's
// magnitude and its peaks are exact; a longer one has each bucket's edges rounded out to
// its blocks, which stay under a fortieth of a bucket for any count the service accepts.
class PeakReducer {
 public:
  static constexpr size_t kMaxBlocks = size_t{1} << 24;  // 32 MiB of magnitudes

  // maxBlocks is even and at least 2.
  explicit PeakReducer(size_t maxBlocks = kMaxBlocks);

  // Chunks may end in the middle of a sample; the byte waits for the next chunk.
  void append(std::string_view bytes);
  [[nodiscard]] int64_t samples() const { return samples_; }

  // `count` peaks (800 when below 1) between 0 and 1: bucket i covers samples
  // [⌊i·r⌋, min(n, ⌊(i+1)·r⌋)) with r = n / count, the loudest bucket becomes 1, and
  // silence or no whole sample gives zeros.
  [[nodiscard]] std::vector<double> peaks(int count) const;

 private:
  void add(int16_t sample);
  [[nodiscard]] int loudestOf(int64_t block) const;

  size_t maxBlocks_;
  std::vector<uint16_t> blocks_;  // full blocks; |−32768| still fits
  int64_t width_ = 1;
  uint16_t partial_ = 0;  // the loudest of the block being filled
  int64_t inPartial_ = 0;
  int64_t samples_ = 0;
  std::optional<unsigned char> oddByte_;
};

}  // namespace kx
