#pragma once
// Waveform peaks from raw mono signed 16-bit little-endian samples.

#include <string_view>
#include <vector>

namespace kx {

// `count` peaks (800 when below 1) between 0 and 1: bucket i covers samples
// [⌊i·r⌋, min(n, ⌊(i+1)·r⌋)) with r = n / count, the loudest bucket becomes 1, and
// silence or fewer than 2 bytes give zeros. A trailing odd byte is ignored.
std::vector<double> waveformPeaks(std::string_view pcm, int count);

}  // namespace kx
