#pragma once
// Waveform peaks from raw mono signed 16-bit little-endian samples.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kx {

// Decoded samples kept in fixed blocks: an hour of audio is 57.6 MB, and one growing
// buffer would hold twice that while it is copied into a larger one.
class PcmBuffer {
 public:
  void append(std::string_view bytes);
  // Whole samples; a trailing odd byte is not one.
  [[nodiscard]] int64_t samples() const { return static_cast<int64_t>(bytes_ / 2); }
  [[nodiscard]] int16_t sample(int64_t j) const {
    size_t at = static_cast<size_t>(j) * 2;
    const unsigned char* block = blocks_[at / kBlock].get();
    size_t offset = at % kBlock;
    return static_cast<int16_t>(block[offset] | (block[offset + 1] << 8));
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;  // even, so no sample straddles two
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  size_t bytes_ = 0;
};

// `count` peaks (800 when below 1) between 0 and 1: bucket i covers samples
// [⌊i·r⌋, min(n, ⌊(i+1)·r⌋)) with r = n / count, the loudest bucket becomes 1, and
// silence or fewer than 2 bytes give zeros.
std::vector<double> waveformPeaks(const PcmBuffer& pcm, int count);

}  // namespace kx
