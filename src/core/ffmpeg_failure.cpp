/*
 * Picks the lines worth quoting from the kept end of an error stream by filtering out known noise,
 * and falls back to the exit status when nothing is left.
 */
#include "core/ffmpeg_failure.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace kx {
namespace {

// Only lowercase letters, digits and underscores may precede the first "=", so "frame=12" is a
// progress key while "Error=5" or "a b=1" is kept as a message.
bool isProgressKey(std::string_view line) {
  size_t equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<ptrdiff_t>(equals),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool saysSomething(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.remove_suffix(1);
  // Trailing blanks are already gone, so a line of spaces counts as empty here.
  if (line.empty() || line.front() == ' ' || line.front() == '\t' || isProgressKey(line)) return false;
  constexpr std::string_view kAnnouncements[] = {"Input #", "Output #", "Stream mapping:", "Press [q]",
                                                 "Conversion failed!"};
  return std::none_of(std::begin(kAnnouncements), std::end(kAnnouncements),
                      [&](std::string_view start) { return line.starts_with(start); });
}

}  // namespace

std::string meaningfulLines(const StderrTail& tail) {
  std::vector<std::string_view> kept;
  const auto& lines = tail.lines();
  // Walks from the newest line back and stops once enough are kept, hence the reversal afterwards.
  for (auto it = lines.rbegin(); it != lines.rend() && kept.size() < kFFmpegFailureLines; ++it) {
    if (saysSomething(*it)) kept.push_back(*it);
  }
  std::reverse(kept.begin(), kept.end());
  return fmt::format("{}", fmt::join(kept, "\n"));
}

std::string ffmpegFailure(std::string_view what, std::string_view status, const StderrTail& tail) {
  std::string said = meaningfulLines(tail);
  return fmt::format("{}: {}", what, said.empty() ? status : std::string_view(said));
}

}  // namespace kx
