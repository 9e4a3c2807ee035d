/*
 * Pulls a frame count out of one line of ffmpeg's progress text and shapes a count into the
 * payload. Neither function keeps state between lines.
 */
#include "services/templates/progress.h"

#include <algorithm>
#include <limits>

namespace kx::templates {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int64_t> reportedFrame(std::string_view line) {
  constexpr std::string_view key = "frame=";
  constexpr int64_t most = std::numeric_limits<int64_t>::max();
  for (size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
    size_t i = at + key.size();
    while (i < line.size() && isSpace(line[i])) ++i;
    if (i == line.size() || !isDigit(line[i])) continue;
    int64_t value = 0;
    for (; i < line.size() && isDigit(line[i]); ++i) {
      int digit = line[i] - '0';
      // Dividing first tests for overflow without causing it: a value of 922337203685477580 takes
      // a further 7 exactly to the maximum, while an 8 saturates.
      value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return value;
  }
  return std::nullopt;
}

TemplateProgress progressPayload(int64_t rendered, int64_t total) {
  // A total of zero or less reports 1.0 and avoids the division; rendered itself is passed on
  // uncapped.
  double progress = total > 0 ? std::min(1.0, static_cast<double>(rendered) / static_cast<double>(total)) : 1.0;
  return {.stage = "rendering", .progress = progress, .rendered = rendered, .total = total};
}

}  // namespace kx::templates
