/*
 * Converts UTF-8 to code points, has FriBidi resolve an embedding level for each, and turns levels
 * into a left-to-right display order. wordsInVisualOrder chains these steps: it joins the words
 * into one line, resolves the line as a whole, reduces the result to one level per word and orders
 * the words by it. Positions count code points, not bytes.
 */
#include "services/templates/bidi.h"

#include <fribidi.h>

#include <algorithm>
#include <numeric>

#include "core/text.h"

namespace kx::templates {

std::u32string codePoints(std::string_view utf8) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is an upper bound on the result's
  // length.
  out.reserve(utf8.size());
  for (size_t i = 0, length = 1; i < utf8.size(); i += length) {
    int cp = decodeUtf8(utf8, i, length);
    out.push_back(cp < 0 ? U'\uFFFD' : static_cast<char32_t>(cp));
  }
  return out;
}

Flow paragraphFlow(std::string_view utf8) {
  const std::u32string text = codePoints(utf8);
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiCharType> types(text.size());
  fribidi_get_bidi_types(reinterpret_cast<const FriBidiChar*>(text.data()), n, types.data());
  const FriBidiParType direction = fribidi_get_par_direction(types.data(), n);
  // Text without a strong letter, empty text included, comes back as neither direction and so
  // counts as left to right.
  return direction == FRIBIDI_PAR_RTL ? Flow::rightToLeft : Flow::leftToRight;
}

std::vector<int> embeddingLevels(const std::u32string& text, std::optional<Flow> flow) {
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  std::vector<int> levels(text.size(), 0);
  if (n == 0) return levels;
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> raw(text.size());
  const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
  fribidi_get_bidi_types(chars, n, types.data());
  fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
  // FRIBIDI_PAR_ON lets FriBidi settle the direction from the text. The call below writes the
  // resolved direction back, so this can't be const.
  FriBidiParType direction = !flow ? FRIBIDI_PAR_ON : *flow == Flow::rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  // The result is the highest level plus one, so 0 can only mean failure.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, raw.data()) == 0)
    return levels;  // out of memory: left to right is the least surprising answer
  std::copy(raw.begin(), raw.end(), levels.begin());
  return levels;
}

std::vector<size_t> visualOrder(const std::vector<int>& levels) {
  std::vector<size_t> order(levels.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (levels.empty()) return order;
  int highest = *std::max_element(levels.begin(), levels.end());
  int lowestOdd = highest;
  for (int l : levels)
    if (l % 2 == 1) lowestOdd = std::min(lowestOdd, l);
  // Levels 1,2,2,1 give 0,2,1,3 after the pass for 2 and 3,1,2,0 after the pass for 1, so the
  // inner pair reads forwards again. An all-zero line gets no pass.
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (size_t i = 0; i < order.size();) {
      // Earlier passes have moved items, so levels are looked up through order, not by position.
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < order.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(j));
      i = j;
    }
  }
  return order;
}

std::vector<size_t> wordsInVisualOrder(const std::vector<std::string>& words, std::optional<Flow> flow) {
  std::u32string line;
  std::vector<std::pair<size_t, size_t>> spans;
  for (const auto& word : words) {
    // The separating spaces take part in resolving the line but belong to no span, so their own
    // levels are dropped.
    if (!line.empty()) line.push_back(U' ');
    size_t start = line.size();
    line += codePoints(word);
    spans.emplace_back(start, line.size());
  }
  const std::vector<int> levels = embeddingLevels(line, flow);
  // A word goes where its outermost level puts it: a Latin word in an Arabic line stays one
  // unit, shown among the Arabic words in their right-to-left order.
  std::vector<int> wordLevels;
  for (auto [start, end] : spans) {
    // An empty word has no level of its own and takes 0, which also avoids reading past the end of
    // levels.
    int level = start < end ? levels[start] : 0;
    for (size_t i = start; i < end; ++i) level = std::min(level, levels[i]);
    wordLevels.push_back(level);
  }
  return visualOrder(wordLevels);
}

}  // namespace kx::templates
