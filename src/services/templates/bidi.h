#pragma once
// Right-to-left and mixed lines: the embedding level of every code point of a paragraph,
// and the order in which runs of levels are shown.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kx::templates {

// The code points of UTF-8 text, U+FFFD for each byte that does not decode.
std::u32string codePoints(std::string_view utf8);

// One level per code point; the paragraph's direction comes from its first strong letter.
std::vector<int> embeddingLevels(const std::u32string& text);

// The visual order (left to right) of items with the given levels in logical order: every
// maximal sequence at or above each odd-or-higher level is reversed, highest level first.
std::vector<size_t> visualOrder(const std::vector<int>& levels);

// Words of one line (logical order, from the line's text) in the order they are shown.
std::vector<size_t> wordsInVisualOrder(const std::vector<std::string>& words);

}  // namespace kx::templates
