/*
 * Finds the output position in a progress line and turns it into the events an export sends;
 * nothing is remembered between lines.
 */
#include "services/video/progress.h"

#include <algorithm>
#include <charconv>

namespace kx {

std::optional<std::uint64_t> outTimeMicros(std::string_view line) {
  static constexpr std::string_view kKey = "out_time_ms=";
  for (size_t at = line.find(kKey); at != std::string_view::npos; at = line.find(kKey, at + 1)) {
    const char* first = line.data() + at + kKey.size();
    const char* last = line.data() + line.size();
    const char* end = first;
    while (end < last && *end >= '0' && *end <= '9') ++end;
    if (end == first) continue;
    std::uint64_t value = 0;
    // Digits that overflow 64 bits end the search, unlike a key with no digits, which is skipped.
    if (std::from_chars(first, end, value).ec != std::errc()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

VideoProgress runningProgress(std::uint64_t micros, double totalDuration) {
  double current = static_cast<double>(micros) / 1'000'000;
  // 30,000,000 µs of 60 s gives 50; 59.9 s would give 99.83 and is held at 99. The first test also
  // avoids dividing by zero.
  double percent = totalDuration <= 0 ? 0 : std::min(current / totalDuration * 100, 99.0);
  return VideoProgress{.percent = percent, .currentTime = current, .totalTime = totalDuration, .done = false};
}

VideoProgress finalProgress() { return {.percent = 100, .done = true}; }

}  // namespace kx
