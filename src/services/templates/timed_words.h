#pragma once
// Words with the times they are spoken, as a transcript gives them: what a caption shows
// word by word in step with the speech.

#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace kx::templates {

struct TimedWord {
  std::string text;  // trimmed of white space at either end
  double start = 0;  // seconds from the start of the video
  double end = 0;
};

// Long enough for an hour of fast speech.
inline constexpr size_t kMaxTimedWords = 20000;
inline constexpr size_t kMaxTimedWordChars = 100;
inline constexpr double kMaxWordSeconds = 86400;

// The list under "words": 1 to kMaxTimedWords entries {text, start, end}, each with
// finite times, start ≤ end, starting no earlier than the previous one ends, and text
// that is not only white space. The first offending entry is named by its index.
Result<std::vector<TimedWord>> readTimedWords(const Json& words);

}  // namespace kx::templates
