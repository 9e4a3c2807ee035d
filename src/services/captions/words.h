#pragma once
// A transcript as the page and the subtitle writers take it: words with their times in
// seconds, in spoken order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace kx::captions {

struct TimedWord {
  std::string text;
  double start = 0;
  double end = 0;
  KX_JSON_RECORD(TimedWord, text, start, end)
};

// A recogniser's token as a caption word: the sentence marks, silence and noise fillers
// give nothing, and a pronunciation variant ("read(2)") is its plain word.
std::optional<std::string> spokenWord(std::string_view token);

// What a transcript from elsewhere must be before it is used: no empty word, every word
// ending after it starts, no word before the previous one's start, all inside the clip.
Result<void> checkWords(const std::vector<TimedWord>& words, double clipSeconds);

}  // namespace kx::captions
