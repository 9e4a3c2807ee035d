/*
 * Prepares words for use as captions: one function turns a recogniser's token into a plain word or
 * nothing, the other accepts a whole transcript or reports its first bad word, counted from 1.
 */
#include "services/captions/words.h"

#include <cmath>

#include <fmt/format.h>

namespace kx::captions {

std::optional<std::string> spokenWord(std::string_view token) {
  if (token.empty() || token.front() == '<' || token.front() == '[') return std::nullopt;
  if (token.back() == ')') {
    // Without the test for a position above 0, a token such as "(2)" would become an empty word.
    if (auto open = token.rfind('('); open != std::string_view::npos && open > 0) token = token.substr(0, open);
  }
  return std::string(token);
}

Result<void> checkWords(const std::vector<TimedWord>& words, double clipSeconds) {
  // Models round their times; a few hundredths past the end is the same instant.
  constexpr double kSlack = 0.05;
  double previousStart = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const TimedWord& w = words[i];
    if (w.text.find_first_not_of(" \t\r\n") == std::string::npos) return failf("word {} is empty", i + 1);
    // Negated comparisons also refuse NaN, for which a plain "start < 0" would be false.
    if (!(w.start >= 0) || !(w.end >= w.start)) {
      return failf("word {} ({}) has times out of order: {:.2f} to {:.2f}", i + 1, w.text, w.start, w.end);
    }
    // The start is at most the end by now, so a finite end proves both finite.
    if (!std::isfinite(w.end)) return failf("word {} ({}) has a time that is not a number of seconds", i + 1, w.text);
    if (w.start < previousStart) {
      return failf("word {} ({}) starts at {:.2f}, before the word ahead of it ({:.2f})", i + 1, w.text, w.start,
                   previousStart);
    }
    if (w.end > clipSeconds + kSlack) {
      return failf("word {} ({}) ends at {:.2f}, past the end of the clip ({:.2f})", i + 1, w.text, w.end,
                   clipSeconds);
    }
    previousStart = w.start;
  }
  return {};
}

}  // namespace kx::captions
