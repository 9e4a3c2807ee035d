#pragma once
// Subtitle files from a transcript: SubRip (.srt) and WebVTT (.vtt). Words are gathered
// into cues of a short line each; a cue runs from its first word's start to its last
// word's end, and a pause of over a second starts a new one.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/captions/words.h"

namespace kx::captions {

struct Cue {
  double start = 0;
  double end = 0;
  std::string text;
};

std::vector<Cue> subtitleCues(const std::vector<TimedWord>& words);
// "srt" or "vtt"; anything else is refused.
Result<std::string> subtitleText(const std::vector<TimedWord>& words, std::string_view format);

}  // namespace kx::captions
