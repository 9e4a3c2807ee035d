/*
 * Checks a transcript's word list and turns it into TimedWord entries. readTimedWords bounds the
 * list and takes the entries in order; readWord checks one entry by itself, its text before its
 * times. The rule between neighbours sits in the list loop, where the previous word is at hand.
 * The first failure ends the whole read, so a caller gets the complete list or an error, never a
 * part of it.
 */
#include "services/templates/timed_words.h"

#include <cmath>

#include "core/text.h"
#include "services/templates/props.h"
#include "services/templates/words.h"

namespace kx::templates {
namespace {

// Times computed as 0.1 * i and 0.1 * i + 0.1 meet a float's rounding apart; a millisecond
// is far below a frame, so boundaries that close are the same instant.
constexpr double kBoundarySlack = 0.001;

// Returns a view into text, so the argument must outlive it. Text of white space alone gives an
// empty view.
std::string_view trimSpace(std::string_view text) {
  size_t first = 0, length = 1;
  while (first < text.size() && isWhiteSpace(decodeUtf8(text, first, length))) first += length;
  size_t last = first;
  // Characters are decoded forwards, so the end is found by remembering where the latest non-space
  // one stopped: for " a b " first is 1 and last ends at 4, keeping the inner space.
  for (size_t i = first; i < text.size(); i += length) {
    if (!isWhiteSpace(decodeUtf8(text, i, length))) last = i + length;
  }
  return text.substr(first, last - first);
}

Result<double> readSeconds(const Json& entry, size_t index, const char* key) {
  auto it = entry.find(key);
  // A missing or non-numeric value becomes NaN, so the one range test below refuses it too.
  double value = it != entry.end() && it->is_number() ? it->get<double>() : std::nan("");
  if (!std::isfinite(value) || value < 0 || value > kMaxWordSeconds)
    return failf("words[{}].{} must be a number of seconds from 0 to {}", index, key, kMaxWordSeconds);
  return value;
}

Result<TimedWord> readWord(const Json& entry, size_t index) {
  if (!entry.is_object()) return failf("words[{}] must be an object with text, start and end", index);
  auto text = entry.find("text");
  if (text == entry.end() || !text->is_string()) return failf("words[{}].text must be a string", index);
  const auto& raw = text->get_ref<const std::string&>();
  // Runs before trimSpace, which does not look for decoding errors.
  for (size_t i = 0, length = 1; i < raw.size(); i += length) {
    if (decodeUtf8(raw, i, length) < 0) return failf("words[{}].text is not valid UTF-8 (byte {})", index, i);
  }
  std::string_view trimmed = trimSpace(raw);
  // Measured after trimming, so surrounding spaces do not count towards the limit.
  if (trimmed.empty() || characterCount(trimmed) > kMaxTimedWordChars)
    return failf("words[{}].text must contain 1 to {} characters besides white space", index, kMaxTimedWordChars);
  if (!hasVisibleCharacter(trimmed)) return failf("words[{}].text must contain at least one visible character", index);
  TimedWord word{std::string(trimmed), TRY(readSeconds(entry, index, "start")), TRY(readSeconds(entry, index, "end"))};
  // Equal times pass: a word may have no length.
  if (word.end < word.start) return failf("words[{}] ends before it starts", index);
  return word;
}

}  // namespace

Result<std::vector<TimedWord>> readTimedWords(const Json& words) {
  if (!words.is_array()) return fail("words must be a list of {text, start, end}");
  // Checked before the reserve below, which keeps that allocation bounded.
  if (words.empty() || words.size() > kMaxTimedWords)
    return failf("words must hold 1 to {} entries", kMaxTimedWords);
  std::vector<TimedWord> out;
  out.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    TimedWord word = TRY(readWord(words[i], i));
    // With the previous word ending at 1.2, a start of 1.1995 passes and 1.19 is refused.
    if (!out.empty() && word.start < out.back().end - kBoundarySlack)
      return failf("words[{}] starts before words[{}] ends", i, i - 1);
    out.push_back(std::move(word));
  }
  return out;
}

}  // namespace kx::templates
